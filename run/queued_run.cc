#include "run/queued_run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lookup/result_count.h"
#include "lookup/task_queue.h"
#include "names/name_key.h"
#include "run/kept_counts.h"
#include "run/pending_tasks.h"
#include "web/transfers.h"
#include "web/waiting.h"

namespace {

using Clock = std::chrono::steady_clock;

// A ready list that keeps failing this many times in a row ends the wait:
// the tasks stay waiting for a later run.
constexpr int kReadyFailuresAllowed = 5;
// A fetch that failed is asked again in the next rounds, this many times.
constexpr int kFetchTries = 5;
// Posts whose answer was lost, or that were refused, in a row before the
// run stops posting.
constexpr int kPostWall = 3;
// A task with an id, posted this long ago (twice the service's average) and
// still not listed as ready, is fetched by its id, and again each
// kFetchUnlistedEvery while it waits: a ready list names a thousand tasks
// at most, and tasks of other programs on the account, or of a store since
// lost, may fill it; and a task fetched by a program that ended before it
// kept the answer is listed ready no more. A fetch is free.
constexpr std::chrono::minutes kFetchUnlistedAfter{10};
constexpr std::chrono::minutes kFetchUnlistedEvery{5};
// A task whose post was never answered and that the ready lists have not
// named in this long was never taken: the lists name a finished task for
// three days.
constexpr std::chrono::hours kUnconfirmedGiveUp{72};

class QueuedRun {
 public:
  QueuedRun(const NameList& names, const ResultCountLookup& lookup, PendingTasks& pending,
            KeptCounts* kept, RunEvents& events, QueuedRunOptions options, RunOutcome& outcome)
      : names_(names),
        lookup_(lookup),
        source_(*lookup.countSource().Queued()),
        pending_(pending),
        kept_(kept),
        events_(events),
        options_(options),
        outcome_(outcome),
        keepLines_(!events.KeepsLines()),
        hasLine_(names.size(), false) {}

  void Run() {
    // The first place of each name, with its key.
    std::vector<std::pair<std::size_t, std::string>> firsts;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      std::string key = keys_.KeyOf(names_.At(i));
      std::vector<std::size_t>& at = places_[key];
      if (at.empty()) firsts.emplace_back(i, std::move(key));
      at.push_back(i);
    }
    for (PendingTask& task : pending_.Waiting()) Await(std::move(task));
    toCollect_ = static_cast<int>(waiters_.size());
    if (!waiters_.empty()) {
      ShowProgress();
      if (!Sweep() || Stopped()) return Finish();
    }
    if (options_.post) {
      // A name whose task waits is collected, never posted again.
      std::unordered_set<std::string> waiting;
      for (const auto& [tag, waiter] : waiters_) waiting.insert(waiter.key);
      std::vector<std::pair<std::size_t, std::string>> toPost;
      for (auto& [i, key] : firsts) {
        const std::string name(names_.At(i));
        if (HasLine(i) || waiting.contains(key)) continue;
        if (std::optional<LookupResult> hit = kept_ ? kept_->Kept(name) : std::nullopt) {
          ++outcome_.tally.kept;
          if (hit->fromTeam) ++outcome_.tally.fromTeam;
          HandOn(key, *hit);
          continue;
        }
        toPost.emplace_back(i, std::move(key));
      }
      if (!PostAll(toPost)) return Finish();
    }
    if (options_.wait) {
      // Until every task is in, or those left cannot be fetched now: they
      // wait for a later run.
      while (!waiters_.empty() && !Stopped() && !AllGivenUp())
        if (!Sweep()) break;
    } else if (!waiters_.empty()) {
      outcome_.end = RunOutcome::End::kPosted;
    }
    Finish();
  }

 private:
  struct Waiter {
    PendingTask task;
    std::string key;  // of the name it asks for
    std::optional<Clock::time_point> fetchedUnlisted;  // when last, if ever
    int failedFetches = 0;
  };

  bool Stopped() { return events_.StopRequested(); }
  bool GivenUp(const Waiter& waiter) const { return waiter.failedFetches >= kFetchTries; }
  bool AllGivenUp() const {
    return std::all_of(waiters_.begin(), waiters_.end(),
                       [this](const auto& waiter) { return GivenUp(waiter.second); });
  }
  bool HasLine(std::size_t index) const { return hasLine_[index]; }

  void ShowProgress() {
    events_.Progress(std::min(lines_ + 1, static_cast<int>(names_.size())),
                     static_cast<int>(names_.size()));
    QueueState state;
    state.collecting = !options_.post;
    state.toCollect = toCollect_;
    state.where = source_.ServiceHost();
    state.posted = posted_;
    state.ready = ready_;
    state.waiting = static_cast<int>(waiters_.size());
    const auto elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    if (ready_ > 0 && elapsed > 0)
      state.left = std::chrono::seconds(static_cast<long long>(
          static_cast<double>(waiters_.size()) * elapsed / ready_ + 0.5));
    events_.QueueProgress(state);
  }

  // Waits for `task`, which asks for the name of `key` (none: its own).
  void Await(PendingTask task, std::string key = {}) {
    const std::string tag = task.tag;
    if (key.empty()) key = keys_.KeyOf(task.name);
    if (!task.taskId.empty()) tagById_[task.taskId] = tag;
    Waiter waiter;
    waiter.task = std::move(task);
    waiter.key = std::move(key);
    waiters_[tag] = std::move(waiter);
  }

  void StopWaiting(const std::string& tag) {
    const auto found = waiters_.find(tag);
    if (found == waiters_.end()) return;
    tagById_.erase(found->second.task.taskId);
    waiters_.erase(found);
  }

  // Hands `result` on as the line of every place of `key` without one,
  // each in its own spelling.
  void HandOn(const std::string& key, const LookupResult& result) {
    const auto at = places_.find(key);
    if (at == places_.end()) return;
    for (const std::size_t i : at->second) {
      if (hasLine_[i]) continue;
      LookupResult line = result;
      line.name = names_.At(i);
      Add(std::move(line));
      hasLine_[i] = true;
    }
  }

  void Add(LookupResult line) {
    ++lines_;
    // A task still waiting has failed at nothing: a later run collects it.
    if (!line.counted() && line.failure.kind != LookupFailure::Kind::kWaiting)
      ++outcome_.tally.failed;
    events_.LineAnswered(line);
    if (keepLines_) outcome_.lines.push_back(std::move(line));
  }

  LookupResult Failed(const std::string& name, AnswerProblem problem) {
    LookupResult line;
    line.name = name;
    line.countText = kFailedCount;
    line.failure = AnswerFailure(std::move(problem), 1);
    return line;
  }

  // Stops the run at `failure`: the names left get lines that say why.
  void HitWall(const LookupFailure& failure, int inARow) {
    outcome_.wall = Wall{failure, inARow, 0};
    outcome_.end = EndOfWall(*outcome_.wall);
  }

  bool IsRefusal(const LookupFailure& failure) const {
    const WallRemedy remedy = RemedyFor(failure);
    return remedy == WallRemedy::kCheckKey || remedy == WallRemedy::kRenewQuota;
  }

  // Posts the names at `toPost`, a batch at a time; false when a wall or a
  // stop ends the run.
  bool PostAll(std::vector<std::pair<std::size_t, std::string>>& toPost) {
    waiters_.reserve(waiters_.size() + toPost.size());
    tagById_.reserve(tagById_.size() + toPost.size());
    const std::size_t most = static_cast<std::size_t>(std::max(1, source_.queue().postMost));
    int lostInARow = 0;
    for (std::size_t from = 0; from < toPost.size(); from += most) {
      ShowProgress();
      if (Stopped()) return false;
      std::vector<TaskToPost> batch;
      std::vector<PendingTask> written;
      std::vector<std::string> keys;
      const auto postedAt =
          std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      for (std::size_t i = from; i < std::min(toPost.size(), from + most); ++i) {
        keys.push_back(std::move(toPost[i].second));
        TaskToPost task{std::string(names_.At(toPost[i].first)), NewTaskTag()};
        written.push_back(PendingTask{task.tag, task.name, "", postedAt});
        batch.push_back(std::move(task));
      }
      // Written down first: a task the service takes is never forgotten,
      // whatever ends the program after this.
      if (!pending_.Add(written)) {
        AnswerProblem problem;
        problem.reason = "the task could not be written down, so it was not posted";
        problem.blocksLaterNames = true;
        HitWall(AnswerFailure(problem, 0), 1);
        return false;
      }
      const PostReading reading = Post(batch);
      if (Stopped()) {
        // Cut short: what was taken waits, and what may have been is looked
        // for by its tag; what was refused was not taken.
        if (reading.kind == PostReading::Kind::kRead) {
          TakePosted(batch, written, keys, reading);
        } else if (reading.kind == PostReading::Kind::kUnknown) {
          for (std::size_t i = 0; i < written.size(); ++i)
            Await(std::move(written[i]), std::move(keys[i]));
          posted_ += static_cast<int>(batch.size());
        } else {
          std::vector<std::string> tags;
          for (const TaskToPost& task : batch) tags.push_back(task.tag);
          pending_.Drop(tags);
        }
        return false;
      }
      switch (reading.kind) {
        case PostReading::Kind::kRefused: {
          std::vector<std::string> tags;
          for (const TaskToPost& task : batch) tags.push_back(task.tag);
          pending_.Drop(tags);
          const LookupFailure failure = AnswerFailure(reading.problem, 1);
          if (IsRefusal(failure) || ++lostInARow == kPostWall) {
            HitWall(failure, IsRefusal(failure) ? 1 : kPostWall);
            return false;
          }
          for (std::size_t i = 0; i < batch.size(); ++i)
            HandOn(keys[i], Failed(batch[i].name, reading.problem));
          break;
        }
        case PostReading::Kind::kUnknown:
          for (std::size_t i = 0; i < written.size(); ++i)
            Await(std::move(written[i]), std::move(keys[i]));
          posted_ += static_cast<int>(batch.size());
          if (++lostInARow == kPostWall) {
            AnswerProblem problem = reading.problem;
            problem.blocksLaterNames = true;
            HitWall(AnswerFailure(problem, 1), kPostWall);
            return false;
          }
          break;
        case PostReading::Kind::kRead:
          lostInARow = 0;
          if (!TakePosted(batch, written, keys, reading)) return false;
          break;
      }
    }
    ShowProgress();
    return true;
  }

  // Makes the post of `batch`, waiting out a request to pause as a live
  // question does.
  PostReading Post(const std::vector<TaskToPost>& batch) {
    const HttpRequest request = source_.PostRequest(batch);
    for (int tries = 1;; ++tries) {
      DownloadOutcome download = lookup_.transfers().Fetch(request, nullptr);
      if (download.kind == DownloadOutcome::Kind::kStopped) {
        PostReading cut;
        cut.kind = PostReading::Kind::kUnknown;
        return cut;
      }
      const std::optional<std::chrono::milliseconds> pause =
          lookup_.PauseBeforeNextTry(tries, download);
      // A 429 or 503 took nothing: the same batch goes again.
      if (pause && !lookup_.waiting().Wait(*pause, WaitCause::kPause)) {
        PostReading cut;
        cut.kind = PostReading::Kind::kRefused;
        cut.problem.reason = "stopped";
        return cut;
      }
      if (!pause) return source_.ReadPost(download, batch);
    }
  }

  // Takes in what the post's answer said of each task of `batch`.
  bool TakePosted(const std::vector<TaskToPost>& batch, std::vector<PendingTask>& written,
                  std::vector<std::string>& keys, const PostReading& reading) {
    std::unordered_map<std::string, const PostReading::Task*> byTag;
    for (const PostReading::Task& task : reading.tasks) byTag.emplace(task.tag, &task);
    std::vector<std::pair<std::string, std::string>> ids;
    std::vector<std::string> refused;
    std::optional<LookupFailure> wall;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const auto said = byTag.find(batch[i].tag);
      if (said == byTag.end()) {
        // Not named in the answer: it may have been taken, and is looked
        // for by its tag.
        Await(std::move(written[i]), std::move(keys[i]));
        ++posted_;
      } else if (!said->second->id.empty()) {
        ids.emplace_back(batch[i].tag, said->second->id);
        written[i].taskId = said->second->id;
        Await(std::move(written[i]), std::move(keys[i]));
        ++posted_;
      } else {
        refused.push_back(batch[i].tag);
        const LookupResult line = Failed(batch[i].name, said->second->problem);
        if (IsRefusal(line.failure) && !wall) wall = line.failure;
        HandOn(keys[i], line);
      }
    }
    if (!ids.empty()) pending_.Posted(ids);
    if (!refused.empty()) pending_.Drop(refused);
    if (wall) {
      HitWall(*wall, 1);
      return false;
    }
    return true;
  }

  // One round of the wait: asks what is ready (no sooner than the pace
  // allows) and fetches each of the run's tasks among them. False when the
  // run ends here: stopped, or at a wall.
  bool Sweep() {
    const Clock::time_point now = Clock::now();
    if (now < nextReady_) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextReady_ - now);
      if (!lookup_.waiting().Wait(wait, WaitCause::kTasks)) return false;
    }
    const DownloadOutcome listed = lookup_.transfers().Fetch(source_.ReadyRequest(), nullptr);
    nextReady_ = Clock::now() + std::chrono::milliseconds(
                                    60'000 / std::max(1, source_.queue().readyPace));
    if (listed.kind == DownloadOutcome::Kind::kStopped) return false;
    const ReadyReading ready = source_.ReadReady(listed);
    std::vector<std::string> toFetch;
    std::unordered_set<std::string> chosen;
    const auto choose = [&](const std::string& tag) {
      if (chosen.insert(tag).second) toFetch.push_back(tag);
    };
    if (!ready.ok) {
      const LookupFailure failure = AnswerFailure(ready.problem, 1);
      if (IsRefusal(failure) || ++readyFailures_ == kReadyFailuresAllowed) {
        HitWall(failure, IsRefusal(failure) ? 1 : kReadyFailuresAllowed);
        return false;
      }
    } else {
      readyFailures_ = 0;
      std::vector<std::pair<std::string, std::string>> learnt;
      for (const ReadyTask& item : ready.tasks) {
        std::string tag;
        if (const auto byId = tagById_.find(item.id); byId != tagById_.end()) {
          tag = byId->second;
        } else if (const auto byTag = waiters_.find(item.tag); byTag != waiters_.end()) {
          // A task whose post's answer was lost, found by its tag.
          tag = item.tag;
          byTag->second.task.taskId = item.id;
          tagById_[item.id] = tag;
          learnt.emplace_back(tag, item.id);
        } else {
          continue;  // another program's task on the same account
        }
        if (!GivenUp(waiters_.at(tag))) choose(tag);
      }
      if (!learnt.empty()) pending_.Posted(learnt);
    }
    const auto wallClock = std::chrono::system_clock::now();
    std::vector<std::string> unconfirmed;
    for (auto& [tag, waiter] : waiters_) {
      const auto age = wallClock - waiter.task.postedAt;
      if (waiter.failedFetches > 0 && waiter.failedFetches < kFetchTries) {
        choose(tag);
      } else if (!waiter.task.taskId.empty() && age >= kFetchUnlistedAfter &&
                 (!waiter.fetchedUnlisted ||
                  Clock::now() - *waiter.fetchedUnlisted >= kFetchUnlistedEvery)) {
        waiter.fetchedUnlisted = Clock::now();
        choose(tag);
      } else if (waiter.task.taskId.empty() && age >= kUnconfirmedGiveUp) {
        unconfirmed.push_back(tag);
      }
    }
    for (const std::string& tag : unconfirmed) {
      AnswerProblem problem;
      problem.reason =
          "the service never confirmed the task, nor named it among the finished ones";
      const std::string name = waiters_.at(tag).task.name;
      const std::string key = waiters_.at(tag).key;
      pending_.Drop({tag});
      StopWaiting(tag);
      HandOn(key, Failed(name, problem));
    }
    ShowProgress();
    return FetchAll(toFetch);
  }

  // Fetches the tasks tagged `tags`, up to the source's MostInFlight at
  // once; false when the run ends here.
  bool FetchAll(const std::vector<std::string>& tags) {
    Transfers& transfers = lookup_.transfers();
    const std::size_t most = static_cast<std::size_t>(lookup_.MostInFlight());
    std::unordered_map<TransferTicket, std::string> inFlight;
    std::size_t next = 0;
    const auto dropAll = [&] {
      for (const auto& [ticket, tag] : inFlight) transfers.Cancel(ticket);
      inFlight.clear();
    };
    while (next < tags.size() || !inFlight.empty()) {
      while (next < tags.size() && inFlight.size() < most) {
        const std::string& tag = tags[next++];
        inFlight.emplace(transfers.Start(source_.FetchRequest(waiters_.at(tag).task.taskId)),
                         tag);
      }
      EndedTransfer ended = transfers.Next(nullptr, kNoDeadline);
      if (Stopped() || ended.outcome.kind == DownloadOutcome::Kind::kStopped) {
        dropAll();
        return false;
      }
      const auto found = inFlight.find(ended.ticket);
      if (found == inFlight.end()) continue;
      const std::string tag = found->second;
      inFlight.erase(found);
      if (!TakeFetched(tag, std::move(ended.outcome))) {
        dropAll();
        return false;
      }
    }
    return true;
  }

  // Takes in the fetch of the task tagged `tag`; false at a wall.
  bool TakeFetched(const std::string& tag, DownloadOutcome download) {
    Waiter& waiter = waiters_.at(tag);
    const FetchReading reading = source_.ReadFetch(download);
    switch (reading.kind) {
      case FetchReading::Kind::kNotYet:
        waiter.failedFetches = 0;
        return true;
      case FetchReading::Kind::kRetry:
        ++waiter.failedFetches;
        return true;
      case FetchReading::Kind::kGone: {
        AnswerProblem problem;
        problem.reason =
            "the service no longer holds the task: \u201c" + reading.why + "\u201d";
        const std::string name = waiter.task.name;
        const std::string key = waiter.key;
        pending_.Drop({tag});
        StopWaiting(tag);
        ++ready_;
        HandOn(key, Failed(name, problem));
        return true;
      }
      case FetchReading::Kind::kAnswer:
        break;
    }
    LookupResult result = lookup_.Conclude(waiter.task.name, 1, std::move(download));
    result.askedAt =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (IsRefusal(result.failure)) {
      // A key refused or no money left: the answer is the account's, not
      // the task's, which stays waiting.
      HitWall(result.failure, 1);
      return false;
    }
    ++outcome_.tally.asked;
    ++ready_;
    pending_.Collected(tag, result);
    const std::string key = waiter.key;
    StopWaiting(tag);
    HandOn(key, result);
    return true;
  }

  // Every name still without a line gets one: waiting at the service,
  // stopped, or why the wall stopped the run.
  void Finish() {
    std::unordered_set<std::string> waiting;
    for (const auto& [tag, waiter] : waiters_) waiting.insert(waiter.key);
    outcome_.waitingAtService = static_cast<int>(waiters_.size());
    const std::string why = outcome_.wall ? Describe(outcome_.wall->failure) : "stopped";
    int notLookedUp = 0;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (hasLine_[i]) continue;
      LookupResult line;
      line.name = names_.At(i);
      line.countText = kFailedCount;
      const bool waits = waiting.contains(keys_.KeyOf(line.name));
      line.failure = waits ? WaitingFailure(kWaitingAtService) : NotLookedUpFailure(why);
      if (!waits) ++notLookedUp;
      Add(std::move(line));
      hasLine_[i] = true;
    }
    if (outcome_.wall) {
      outcome_.wall->notLookedUp = notLookedUp;
    } else if (outcome_.end == RunOutcome::End::kFinished && (notLookedUp > 0 || Stopped())) {
      outcome_.end = RunOutcome::End::kStopped;
    }
    ShowProgress();
  }

  const NameList& names_;
  const ResultCountLookup& lookup_;
  const QueuedCountSource& source_;
  PendingTasks& pending_;
  KeptCounts* kept_;
  RunEvents& events_;
  const QueuedRunOptions options_;
  RunOutcome& outcome_;
  const bool keepLines_;
  const NameKeys keys_;
  std::vector<bool> hasLine_;
  int lines_ = 0;
  // The places of each name in the list, by key.
  std::unordered_map<std::string, std::vector<std::size_t>> places_;
  // The tasks waiting, by tag, and the tags by task id.
  std::unordered_map<std::string, Waiter> waiters_;
  std::unordered_map<std::string, std::string> tagById_;
  int toCollect_ = 0;  // the tasks of earlier runs
  int posted_ = 0;
  int ready_ = 0;
  int readyFailures_ = 0;
  const Clock::time_point started_ = Clock::now();
  Clock::time_point nextReady_{};
};

}  // namespace

RunOutcome LookUpQueued(const NameList& names, const ResultCountLookup& lookup,
                        PendingTasks& pending, KeptCounts* kept, RunEvents& events,
                        QueuedRunOptions options) {
  RunOutcome outcome;
  const FlushWhenDone flush(kept);
  QueuedRun(names, lookup, pending, kept, events, options, outcome).Run();
  return outcome;
}

std::string QueueText(const QueueState& state) {
  std::string text =
      state.collecting
          ? "collecting " + Thousands(state.toCollect) +
                (state.toCollect == 1 ? " answer" : " answers") + " waiting at " + state.where +
                ", ready " + Thousands(state.ready)
          : "posted " + Thousands(state.posted) + ", ready " + Thousands(state.ready);
  if (state.left && state.waiting > 0) {
    const long long minutes = (state.left->count() + 59) / 60;
    text += minutes <= 1 ? ", about a minute left"
                         : ", about " + Thousands(minutes) + " minutes left";
  }
  return text;
}
