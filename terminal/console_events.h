#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "run/name_list.h"
#include "run/run_events.h"

// A run's events on a terminal. The progress ("12 of 30 - example.com") and
// the countdown of a wait are for a person watching: shown only when asked
// for, on one line that each update writes over, on `messages` (standard
// error). The plan is said there too, as a line before the first question.
// Messages are always shown, each on lines of its own.
class ConsoleEvents : public RunEvents {
 public:
  // `names` are the run's names, for the progress line; `columns` is the
  // terminal's width, so that a progress line never wraps (a wrapped line
  // could not be written over); 0 when not known.
  ConsoleEvents(const NameList& names, std::FILE* messages, bool showProgress, int columns);

  // Says on a terminal how many names are asked and how many kept, with the
  // account's searches left; refuses, with one sentence, a run that asks
  // more than LimitQuestions allows.
  bool GoAhead(const RunPlan& plan, AccountQuestion& account) override;
  void Progress(int current, int total) override;
  // Counts the lines the source answered, for the progress.
  void LineAnswered(const LookupResult& line) override;
  bool StopRequested() override { return stopRequested_; }
  // A queued run's tasks, in place of the name waited for.
  void QueueProgress(const QueueState& state) override;
  bool WaitsForTasks() const override { return waitsForTasks_; }
  // False: a queued run ends once posted (--no-wait).
  void WaitForTasks(bool wait) { waitsForTasks_ = wait; }

  // A run that would ask more than `most` questions is refused.
  void LimitQuestions(std::optional<long long> most) { mostQuestions_ = most; }
  // A wait before the next question: its seconds left, 0 when it is over,
  // and the wait in words (see WaitText).
  void ShowWait(int secondsLeft, const std::string& words);
  // Takes the progress line away, for output that follows.
  void EndProgress();
  // "brevantor: MESSAGE" on lines of its own.
  void Say(const std::string& message);
  // May be called from any thread, a signal's included.
  void RequestStop() { stopRequested_ = true; }

 private:
  void WriteProgress(const std::string& text);

  const NameList& names_;
  std::FILE* const messages_;
  const bool showProgress_;
  const int columns_;
  std::atomic<bool> stopRequested_{false};
  std::optional<long long> mostQuestions_;
  bool progressShown_ = false;
  int current_ = 0, total_ = 0;
  // The questions the plan said, and the lines the source answered so far:
  // the progress counts what the asking line said, not the kept counts.
  std::optional<int> questions_;
  int answered_ = 0;
  bool waitsForTasks_ = true;
  std::optional<QueueState> queue_;
};

// What a terminal says when a run stopped at `wall`: a terminal's words,
// naming no key or menu of the window's but the Count source dialog, which
// keeps the settings the command line reads.
std::string TerminalWallMessage(const Wall& wall);
