#include "lookup/lookup_queue.h"

#include <algorithm>

#include "web/web_operations.h"

LookupQueue::LookupQueue(const ResultCountLookup& lookup)
    : lookup_(lookup), most_(static_cast<std::size_t>(lookup.MostInFlight())) {}

void LookupQueue::Drop() {
  for (const Question& question : inFlight_) lookup_.web().Cancel(question.ticket);
  inFlight_.clear();
  again_.clear();
  fresh_.clear();
}

bool LookupQueue::HasRoom() const { return Asked() < most_; }

bool LookupQueue::Idle() const { return Asked() == 0; }

void LookupQueue::Ask(std::string name) { fresh_.push_back({std::move(name)}); }

void LookupQueue::SendWaiting() {
  if (Clock::now() < holdUntil_) return;
  for (std::deque<Question>* waiting : {&again_, &fresh_}) {
    for (Question& question : *waiting) {
      ++question.tries;
      question.ticket = lookup_.web().Start(lookup_.Request(question.name));
      inFlight_.push_back(std::move(question));
    }
    waiting->clear();
  }
}

LookupResult LookupQueue::Stopped(Question question) const {
  DownloadOutcome stopped;
  stopped.kind = DownloadOutcome::Kind::kStopped;
  return lookup_.Conclude(std::move(question.name), question.tries, std::move(stopped));
}

LookupResult LookupQueue::NextAnswer() {
  if (most_ == 1) {
    const std::string name = std::move(fresh_.front().name);
    fresh_.pop_front();
    return lookup_.Look("n", name);
  }
  WebOperations& web = lookup_.web();
  for (;;) {
    SendWaiting();
    if (inFlight_.empty()) {
      // Everything waits out the pause: the next question goes out when it
      // is over.
      std::deque<Question>& held = again_.empty() ? fresh_ : again_;
      if (held.empty()) return {};  // nothing was asked
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(holdUntil_ - Clock::now());
      if (left.count() > 0 && !web.Wait(left)) {
        Question refused = std::move(held.front());
        held.pop_front();
        return Stopped(std::move(refused));
      }
      continue;
    }
    EndedTransfer ended = web.Next(nullptr);
    auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                           [&](const Question& q) { return q.ticket == ended.ticket; });
    if (it == inFlight_.end()) {
      // The web operations lost a request: end the oldest rather than wait
      // for it forever.
      it = inFlight_.begin();
      web.Cancel(it->ticket);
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
