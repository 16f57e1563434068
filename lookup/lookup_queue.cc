#include "lookup/lookup_queue.h"

#include <algorithm>

#include "web/transfers.h"
#include "web/waiting.h"

LookupQueue::LookupQueue(const ResultCountLookup& lookup,
                         std::optional<AccountFacts> account)
    : lookup_(lookup),
      most_(static_cast<std::size_t>(lookup.MostInFlight())),
      gap_(QuestionGap(lookup.QuestionsAMinute())) {
  if (account) TakeAccount(std::move(account));
}

void LookupQueue::Drop() {
  for (const Question& question : inFlight_) lookup_.transfers().Cancel(question.ticket);
  inFlight_.clear();
  again_.clear();
  fresh_.clear();
}

bool LookupQueue::HasRoom() const { return Asked() < most_; }

bool LookupQueue::Idle() const { return Asked() == 0; }

void LookupQueue::Ask(std::string name) { fresh_.push_back({std::move(name)}); }

std::optional<AnswerProblem> LookupQueue::AccountRefusal() {
  AskAccountOnce();
  return account_ ? account_->refusal : std::nullopt;
}

void LookupQueue::AskAccountOnce() {
  if (accountAsked_) return;
  TakeAccount(lookup_.AskAccount());
}

void LookupQueue::TakeAccount(std::optional<AccountFacts> account) {
  accountAsked_ = true;
  account_ = std::move(account);
  if (account_ && account_->searchesAnHour) perHour_ = *account_->searchesAnHour;
}

LookupQueue::Clock::time_point LookupQueue::CapSlot() const {
  if (perHour_ == 0) return {};
  const Clock::time_point hourAgo = Clock::now() - std::chrono::hours(1);
  while (!lastHour_.empty() && lastHour_.front() <= hourAgo) lastHour_.pop_front();
  if (lastHour_.size() < perHour_) return {};
  return lastHour_[lastHour_.size() - perHour_] + std::chrono::hours(1);
}

LookupQueue::Clock::time_point LookupQueue::SendTime() const {
  return std::max({holdUntil_, nextSlot_, CapSlot()});
}

WaitCause LookupQueue::HeldBy() const {
  const Clock::time_point cap = CapSlot();
  if (holdUntil_ >= nextSlot_ && holdUntil_ >= cap) return WaitCause::kPause;
  return cap > nextSlot_ ? WaitCause::kHourlyLimit : WaitCause::kPace;
}

LookupQueue::Question LookupQueue::TakeWaiting() {
  std::deque<Question>& held = again_.empty() ? fresh_ : again_;
  Question question = std::move(held.front());
  held.pop_front();
  return question;
}

void LookupQueue::SendWaiting() {
  while (Waiting()) {
    const Clock::time_point now = Clock::now();
    if (now < SendTime()) return;
    Question question = TakeWaiting();
    ++question.tries;
    question.ticket = lookup_.transfers().Start(lookup_.Request(question.name));
    inFlight_.push_back(std::move(question));
    // Counted from when it went out, so that a question sent late never
    // lets the next one crowd it.
    if (gap_.count() > 0) nextSlot_ = now + gap_;
    if (perHour_ > 0) lastHour_.push_back(now);
  }
}

LookupResult LookupQueue::Stopped(Question question) const {
  DownloadOutcome stopped;
  stopped.kind = DownloadOutcome::Kind::kStopped;
  return lookup_.Conclude(std::move(question.name), question.tries, std::move(stopped));
}

LookupResult LookupQueue::NextAnswer() {
  AskAccountOnce();
  if (most_ == 1 && gap_.count() == 0 && perHour_ == 0) {
    const std::string name = std::move(fresh_.front().name);
    fresh_.pop_front();
    return lookup_.Look("n", name);
  }
  Transfers& transfers = lookup_.transfers();
  for (;;) {
    SendWaiting();
    if (inFlight_.empty()) {
      if (!Waiting()) return {};  // nothing was asked
      const Clock::time_point now = Clock::now();
      const Clock::time_point due = SendTime();
      if (now < holdUntil_ || due - now >= kCountedDown) {
        // Everything waits out the pause, or a slow pace, counted down for
        // the user: the next question goes out when it is over.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        if (left.count() > 0 && !lookup_.waiting().Wait(left, HeldBy()))
          return Stopped(TakeWaiting());
        continue;
      }
      // Only the pace holds the next question back, for too short a time to
      // count down. With nothing in flight, Next waits for the time, or ends
      // early when stopped.
      transfers.Next(nullptr, due);
      if (Clock::now() < due) return Stopped(TakeWaiting());
      continue;
    }
    const Deadline until = Waiting() ? SendTime() : kNoDeadline;
    EndedTransfer ended = transfers.Next(nullptr, until);
    if (ended.ticket == 0 && until != kNoDeadline && Clock::now() >= until)
      continue;  // the next question's time has come
    auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                           [&](const Question& q) { return q.ticket == ended.ticket; });
    if (it == inFlight_.end()) {
      // The transfers lost a request: end the oldest rather than wait
      // for it forever.
      it = inFlight_.begin();
      transfers.Cancel(it->ticket);
      ended.outcome = {};
      ended.outcome.kind = DownloadOutcome::Kind::kClientFailed;
      ended.outcome.detail = "the request was lost";
    }
    Question question = std::move(*it);
    inFlight_.erase(it);
    if (const auto pause = lookup_.PauseBeforeNextTry(question.tries, ended.outcome)) {
      holdUntil_ = std::max(holdUntil_, Clock::now() + *pause);
      again_.push_back(std::move(question));
      continue;
    }
    return lookup_.Conclude(std::move(question.name), question.tries,
                            std::move(ended.outcome));
  }
}
