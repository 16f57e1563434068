#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "lookup/account_facts.h"
#include "run/run_plan.h"

class ResultCountLookup;
struct LookupResult;

// The searches a source's account has left, asked of the account at most
// once a run, and only when a face wants to show them: a run of kept counts
// alone, or one nobody is asked about, spends no question on the account.
class AccountQuestion {
 public:
  // `worthAsking` false: the run asks nothing, and the account is left alone.
  AccountQuestion(const ResultCountLookup& lookup, bool worthAsking)
      : lookup_(lookup), asked_(!worthAsking) {}
  // Asks the account the first time; none when it gives no figure or was
  // not worth asking.
  std::optional<long long> SearchesLeft();
  // The money left on the account, asked as SearchesLeft asks: one question
  // serves both.
  std::optional<double> Balance();
  // What the account said, for the run's pace; none when it was not asked.
  std::optional<AccountFacts> TakeAnswer() { return std::move(answer_); }

 private:
  void Ask();

  const ResultCountLookup& lookup_;
  bool asked_ = false;
  std::optional<AccountFacts> answer_;
};

// Where a queued run's tasks stand: posted, answered, still waiting at the
// service, and about how long the rest will take, from the pace the tasks
// have been ready at so far (none before the first is ready).
struct QueueState {
  // A run that only collects the tasks earlier runs posted: how many it
  // set out to collect, and where they wait ("api.dataforseo.com").
  bool collecting = false;
  int toCollect = 0;
  std::string where;
  int posted = 0;
  int ready = 0;
  int waiting = 0;
  std::optional<std::chrono::seconds> left;
};

// "posted 1,000, ready 340, about 4 minutes left"; for a run that only
// collects, "collecting 660 answers waiting at api.dataforseo.com, ready
// 340, about 4 minutes left".
std::string QueueText(const QueueState& state);

// What a run tells the face that started it, and the little it asks of it.
// A run knows nothing of windows or terminals: the window and the terminal
// each implement these calls, and everything else a run has to say (how it
// ended, a wall, its lines) comes back in its outcome.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // Before the first question, with what the run is about to cost: false
  // when the run should ask nothing. A face that shows the plan to a person
  // may ask `account` for the searches left first (a question over the
  // network, which a stop may cut short: a face then answers true, and the
  // run ends as stopped).
  virtual bool GoAhead(const RunPlan& plan, AccountQuestion& account) = 0;
  // Line `current` (from 1) of `total` is waited for: the lines answered so
  // far, and one.
  virtual void Progress(int current, int total) = 0;
  // A line of the run, as it comes: a name's answer, kept count, or why it
  // was not asked. With more than one question in flight not in list order.
  virtual void LineAnswered(const LookupResult& line) = 0;
  // True once the user asked to stop; checked after every answer.
  virtual bool StopRequested() = 0;
  // A queued run's tasks: how many are posted and answered so far, and
  // about how long the rest will take (see QueueText).
  virtual void QueueProgress(const QueueState& /*state*/) {}

  // True when the face keeps every line it is told of (a list on the
  // screen), so that the outcome need not hold a second copy of a long
  // run's lines: its `lines` then stay empty.
  virtual bool KeepsLines() const { return false; }

  // False when a queued run should end once its names are posted, leaving
  // their tasks to a later run (a terminal's --no-wait).
  virtual bool WaitsForTasks() const { return true; }
};
