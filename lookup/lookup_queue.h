#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "lookup/account_facts.h"
#include "lookup/lookup_result.h"
#include "lookup/result_count.h"
#include "web/download.h"
#include "web/waiting.h"

// The lookups of a run, up to lookup.MostInFlight() of them in flight at once
// through the lookup's transfers, all on the calling thread. Each name is
// looked up by the lookup's rules; what several at once add is that a
// source's request to pause (429, 503) is for the program, not for one name:
// it holds back every new question until the wait is over, and the name it
// refused is asked again first.
//
// A source's plan is held here too, for every question of the run: the
// questions go out no closer together than its pace allows, and no more of
// them in any hour than its account's hourly cap allows once the account
// has been asked (first thing, once a run, unless the run asked it already).
// The cap is counted over the last hour rather than spread evenly: a run far
// under it goes at the source's own pace, and waits only when the next
// question would pass it. A pause the source asks for comes on top.
//
// One at a time and with no pace, a name is looked up by
// ResultCountLookup::Look itself: a source that must be asked so sees
// exactly the calls it always saw, over the single-transfer path.
class LookupQueue {
 public:
  // `lookup` must outlive the queue. `account` is what the source's account
  // said when the run asked it already, before the queue: the queue then
  // paces by it and asks no more, as the account is asked once a run.
  explicit LookupQueue(const ResultCountLookup& lookup,
                       std::optional<AccountFacts> account = std::nullopt);
  // Drops whatever is still asked for (see Drop).
  ~LookupQueue() { Drop(); }
  LookupQueue(const LookupQueue&) = delete;
  LookupQueue& operator=(const LookupQueue&) = delete;

  // True while another name may be asked for.
  bool HasRoom() const;
  // Queues the lookup of `name`; only while HasRoom().
  void Ask(std::string name);
  // True when every name asked for has been answered.
  bool Idle() const;
  // Drives the lookups until one has ended, and hands back its result: the
  // first to end comes first, whatever the order the names were asked in.
  // Only while !Idle(). A pause the source asked for is waited out here,
  // through the lookup's waiting; when that wait is stopped, the name
  // that was refused ends as stopped.
  LookupResult NextAnswer();
  // Gives up every name asked for and not answered: the questions in flight
  // are cut short, and their ends are never handed back.
  void Drop();

  // What the source's account said, once the first NextAnswer has asked it
  // or from the start when it came with the queue; nothing before, or for a
  // source without one.
  const std::optional<AccountFacts>& account() const { return account_; }
  // Asks the source's account if that was not done yet, and hands back its
  // refusal: a key it refused, or no searches left; none when it has none
  // (or the source no account).
  std::optional<AnswerProblem> AccountRefusal();

 private:
  using Clock = std::chrono::steady_clock;
  // A wait for the pace this long or longer, with nothing in flight, is
  // counted down for the user like a pause.
  static constexpr std::chrono::seconds kCountedDown{2};
  struct Question {
    std::string name;
    int tries = 0;
    TransferTicket ticket = 0;
  };
  std::size_t Asked() const { return again_.size() + fresh_.size() + inFlight_.size(); }
  bool Waiting() const { return !again_.empty() || !fresh_.empty(); }
  // Asks the source's account the first time only, and holds its hourly cap.
  void AskAccountOnce();
  // Holds what the account said, and its hourly cap.
  void TakeAccount(std::optional<AccountFacts> account);
  // Sends the questions waiting, first the ones a pause refused, as long as
  // no pause holds them back and the pace lets them go.
  void SendWaiting();
  // When the next question waiting may go out, and what holds it back
  // until then.
  Clock::time_point SendTime() const;
  WaitCause HeldBy() const;
  // When the account's hourly cap lets the next question go: the moment the
  // oldest question of the last hour falls out of it, once the last hour
  // holds as many as the cap; the past when it holds fewer. Forgets what
  // has fallen out of the hour.
  Clock::time_point CapSlot() const;
  // The next question waiting, taken out of the queue.
  Question TakeWaiting();
  LookupResult Stopped(Question question) const;

  const ResultCountLookup& lookup_;
  const std::size_t most_;
  std::deque<Question> again_;  // refused by a pause: asked again first
  std::deque<Question> fresh_;  // not asked yet
  std::vector<Question> inFlight_;
  Clock::time_point holdUntil_{};  // no question goes out before then
  // The pace: the least time from one question to the next, and the time
  // the next may go out.
  std::chrono::microseconds gap_{0};
  Clock::time_point nextSlot_{};
  // The account's hourly cap (0: none), and when the questions of the last
  // hour went out, oldest first.
  std::uint64_t perHour_ = 0;
  mutable std::deque<Clock::time_point> lastHour_;
  bool accountAsked_ = false;
  std::optional<AccountFacts> account_;
};
