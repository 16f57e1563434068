// The loop of a run: LookUpNames, declared in batch_run.h.
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "names/name_key.h"
#include "lookup/lookup_queue.h"
#include "lookup/lookup_result.h"
#include "run/batch_run.h"
#include "run/kept_counts.h"

namespace {

// The line of a name the run did not ask for, or whose question was cut
// short.
LookupResult NotLookedUp(std::string name, const std::string& why) {
  LookupResult left;
  left.name = std::move(name);
  left.countText = kFailedCount;
  left.failure = NotLookedUpFailure(why);
  return left;
}

// The key of each name of a list (NameKeys): most names are their own key,
// so only the keys that are not are held, as a long list's run holds them
// all through the run.
class ListKeys {
 public:
  ListKeys(const NameList& names, const NameKeys& keys) : names_(names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string key = keys.KeyOf(names.At(i));
      if (key != names.At(i)) others_.emplace(i, std::move(key));
    }
  }
  std::size_t size() const { return names_.size(); }
  std::string_view At(std::size_t index) const {
    const auto other = others_.find(index);
    return other == others_.end() ? names_.At(index) : std::string_view(other->second);
  }

 private:
  const NameList& names_;
  std::unordered_map<std::size_t, std::string> others_;
};

// For each place in `keys`, whether the same name comes again further down.
std::vector<bool> ComesAgain(const ListKeys& keys) {
  std::vector<bool> again(keys.size(), false);
  std::unordered_set<std::string_view> below;
  below.reserve(keys.size());
  for (std::size_t i = keys.size(); i-- > 0;) again[i] = !below.insert(keys.At(i)).second;
  return again;
}

// One run over a list of names: which have their line, which wait for an
// answer, and the progress. Each line goes to the events and into the
// outcome.
class NameRun {
 public:
  NameRun(RunEvents& events, const NameList& names, RunOutcome& outcome)
      : events_(events),
        names_(names),
        outcome_(outcome),
        keepLines_(!events.KeepsLines()),
        hasLine_(names.size(), false) {
    if (keepLines_) outcome_.lines.reserve(names.size());
  }

  int total() const { return static_cast<int>(names_.size()); }
  int lines() const { return lines_; }
  bool AllListed() const { return lines_ == total(); }

  // Progress counts the lines handed on: it shows the next one coming.
  void ShowProgress() { events_.Progress(lines_ + 1, total()); }

  // Hands `result` on as the line of the name at `index`, which may be
  // another spelling of the name asked for: each line shows its own.
  void HandOn(int index, LookupResult result) {
    result.name = names_.At(static_cast<std::size_t>(index));
    Add(std::move(result));
    hasLine_[static_cast<std::size_t>(index)] = true;
    ++lines_;
  }

  // Every name still without a line gets one, in list order: the answer
  // already found for it under another appearance or spelling (`known`
  // gives it, or null), or one that says `why` it was not looked up.
  // Returns how many were not looked up.
  int ListTheRest(const std::string& why,
                  const std::function<const LookupResult*(const std::string&)>& known) {
    int listed = 0;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (hasLine_[i]) continue;
      const std::string name(names_.At(i));
      if (const LookupResult* answer = known(name)) {
        HandOn(static_cast<int>(i), *answer);
        continue;
      }
      Add(NotLookedUp(name, why));
      ++listed;
    }
    return listed;
  }

 private:
  void Add(LookupResult line) {
    if (!line.counted()) ++outcome_.tally.failed;
    events_.LineAnswered(line);
    if (keepLines_) outcome_.lines.push_back(std::move(line));
  }

  RunEvents& events_;
  const NameList& names_;
  RunOutcome& outcome_;
  const bool keepLines_;
  std::vector<bool> hasLine_;
  int lines_ = 0;
};

}  // namespace

RunOutcome LookUpNames(const std::vector<std::string>& names, const ResultCountLookup& lookup,
                       KeptCounts* kept, RunEvents& events,
                       std::optional<AccountFacts> account) {
  return LookUpNames(NameList(names), lookup, kept, events, std::move(account));
}

RunOutcome LookUpNames(const NameList& names, const ResultCountLookup& lookup,
                       KeptCounts* kept, RunEvents& events,
                       std::optional<AccountFacts> account) {
  RunOutcome outcome;
  const FlushWhenDone flush(kept);
  RunTally& tally = outcome.tally;
  NameRun run(events, names, outcome);
  LookupQueue queue(lookup, std::move(account));
  // A name pasted twice, or a domain spelt two ways, is asked once; each of
  // its lines gets that answer, at once when it is known, or when it comes.
  // An answer is kept only while a line of its name further down has yet to
  // get it.
  const NameKeys keys;
  const ListKeys nameKeys(names, keys);
  const std::vector<bool> comesAgain = ComesAgain(nameKeys);
  std::unordered_map<std::string, LookupResult> answered;     // by key
  std::unordered_map<std::string, std::vector<int>> waiting;  // list places by key
  const auto knownAnswer = [&](const std::string& name) -> const LookupResult* {
    const auto found = answered.find(keys.KeyOf(name));
    return found == answered.end() ? nullptr : &found->second;
  };
  int blockedInARow = 0;
  bool askedAny = false;
  int next = 0;  // the next name to ask for, in list order
  while (!events.StopRequested()) {
    // Names are taken in list order, each only while there is room for a
    // question: one at a time, each name is asked after the last answer.
    if (next < run.total() && queue.HasRoom()) {
      const int index = next++;
      const std::string name(names.At(static_cast<std::size_t>(index)));
      std::string key(nameKeys.At(static_cast<std::size_t>(index)));
      if (const auto known = answered.find(key); known != answered.end()) {
        run.ShowProgress();
        run.HandOn(index, known->second);
        if (!comesAgain[static_cast<std::size_t>(index)]) answered.erase(known);
      } else if (const auto asked = waiting.find(key); asked != waiting.end()) {
        asked->second.push_back(index);
      } else if (std::optional<LookupResult> hit =
                     kept ? kept->Kept(name) : std::nullopt) {
        ++tally.kept;
        if (hit->fromTeam) ++tally.fromTeam;
        run.ShowProgress();
        run.HandOn(index, *hit);
        if (comesAgain[static_cast<std::size_t>(index)])
          answered.emplace(std::move(key), std::move(*hit));
      } else {
        // Before the first question: an account that refused the key or
        // has no searches left would see every question refused.
        if (!askedAny) {
          askedAny = true;
          if (std::optional<AnswerProblem> refusal = queue.AccountRefusal()) {
            const LookupFailure wall = AnswerFailure(std::move(*refusal), 0);
            const int left = run.ListTheRest(Describe(wall), knownAnswer);
            outcome.wall = Wall{wall, 0, left};
            outcome.end = EndOfWall(*outcome.wall);
            return outcome;
          }
        }
        waiting[std::move(key)].push_back(index);
        queue.Ask(name);
      }
      continue;
    }
    if (queue.Idle()) break;
    run.ShowProgress();
    LookupResult result = queue.NextAnswer();
    if (events.StopRequested()) break;  // stopped mid-lookup: the count is moot
    result.askedAt =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    ++tally.asked;
    // Kept before its line shows: a line on the screen is an answer kept.
    if (kept) kept->Keep(result);
    std::string key = keys.KeyOf(result.name);
    bool wantedAgain = false;
    if (const auto places = waiting.extract(key); !places.empty()) {
      for (std::size_t i = 0; i < places.mapped().size(); ++i) {
        if (i > 0) run.ShowProgress();
        run.HandOn(places.mapped()[i], result);
      }
      wantedAgain = comesAgain[static_cast<std::size_t>(places.mapped().back())];
    }
    // Failures count in the order their answers come.
    blockedInARow = BlocksLaterNames(result.failure) ? blockedInARow + 1 : 0;
    // A refused key or a used-up quota is the service's word for every
    // later question too: the run stops at the first, however many names it
    // has, and says so even when it was the last.
    const WallRemedy remedy = RemedyFor(result.failure);
    const bool refused =
        remedy == WallRemedy::kCheckKey || remedy == WallRemedy::kRenewQuota;
    if (refused || (blockedInARow == kWallAfter && !run.AllListed())) {
      // Asking on only costs the user time (a dead network waits out every
      // connect limit) or prolongs the engine's block.
      queue.Drop();
      const LookupFailure wall = result.failure;
      answered.emplace(std::move(key), std::move(result));
      const int left = run.ListTheRest(Describe(wall), knownAnswer);
      outcome.wall = Wall{wall, refused ? 1 : kWallAfter, left};
      outcome.end = EndOfWall(*outcome.wall);
      return outcome;
    }
    if (wantedAgain) answered.emplace(std::move(key), std::move(result));
  }
  // After a stop the names left keep a line, so that they can be asked for
  // again, and a name answered under another appearance shows that answer:
  // every appearance of a name shows the same. After a whole run there are
  // none left.
  queue.Drop();
  if (run.ListTheRest("stopped", knownAnswer) > 0 || events.StopRequested())
    outcome.end = RunOutcome::End::kStopped;
  return outcome;
}
