// The loop of a run: LookUpNames, declared in batch_run.h.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/batch_run.h"
#include "lookup/lookup_queue.h"
#include "lookup/lookup_result.h"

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

// For each place in `names`, whether the same name comes again further down.
std::vector<bool> ComesAgain(const std::vector<std::string>& names) {
  std::vector<bool> again(names.size(), false);
  std::unordered_set<std::string_view> below;
  below.reserve(names.size());
  for (std::size_t i = names.size(); i-- > 0;) again[i] = !below.insert(names[i]).second;
  return again;
}

// One run over a list of names: which have their line, which wait for an
// answer, and the progress.
class NameRun {
 public:
  NameRun(BatchView& view, const std::vector<std::string>& names,
          const std::function<void(const LookupResult&)>& add)
      : view_(view), names_(names), add_(add), hasLine_(names.size(), false) {}

  int total() const { return static_cast<int>(names_.size()); }
  int lines() const { return lines_; }
  bool AllListed() const { return lines_ == total(); }

  // Progress counts the lines handed on: it shows the next one coming.
  void ShowProgress() { view_.ShowProgress(lines_ + 1, total()); }

  void HandOn(int index, const LookupResult& result) {
    add_(result);
    hasLine_[static_cast<std::size_t>(index)] = true;
    ++lines_;
  }

  // Every name still without a line gets one that says why, in list order.
  int ListTheRest(const std::string& why) {
    int listed = 0;
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (!hasLine_[i]) {
        add_(NotLookedUp(names_[i], why));
        ++listed;
      }
    return listed;
  }

 private:
  BatchView& view_;
  const std::vector<std::string>& names_;
  const std::function<void(const LookupResult&)>& add_;
  std::vector<bool> hasLine_;
  int lines_ = 0;
};

}  // namespace

void LookUpNames(BatchView& view, const ResultCountLookup& lookup,
                 const std::vector<std::string>& names,
                 const std::function<void(const LookupResult&)>& add) {
  NameRun run(view, names, add);
  LookupQueue queue(lookup);
  // A name pasted twice is asked once; each of its lines gets that answer,
  // at once when it is known, or when it comes. An answer is kept only while
  // a line of its name further down has yet to get it.
  const std::vector<bool> comesAgain = ComesAgain(names);
  std::unordered_map<std::string, LookupResult> answered;
  std::unordered_map<std::string, std::vector<int>> waiting;  // list places
  int blockedInARow = 0;
  int next = 0;  // the next name to ask for, in list order
  while (!view.StopRequested()) {
    // Names are taken in list order, each only while there is room for a
    // question: one at a time, each name is asked after the last answer.
    if (next < run.total() && queue.HasRoom()) {
      const int index = next++;
      const std::string& name = names[static_cast<std::size_t>(index)];
      if (const auto known = answered.find(name); known != answered.end()) {
        run.ShowProgress();
        run.HandOn(index, known->second);
        if (!comesAgain[static_cast<std::size_t>(index)]) answered.erase(known);
      } else if (const auto asked = waiting.find(name); asked != waiting.end()) {
        asked->second.push_back(index);
      } else {
        waiting[name].push_back(index);
        queue.Ask(name);
      }
      continue;
    }
    if (queue.Idle()) break;
    run.ShowProgress();
    LookupResult result = queue.NextAnswer();
    if (view.StopRequested()) break;  // stopped mid-lookup: the count is moot
    bool wantedAgain = false;
    if (const auto places = waiting.extract(result.name); !places.empty()) {
      for (std::size_t i = 0; i < places.mapped().size(); ++i) {
        if (i > 0) run.ShowProgress();
        run.HandOn(places.mapped()[i], result);
      }
      wantedAgain = comesAgain[static_cast<std::size_t>(places.mapped().back())];
    }
    // Failures count in the order their answers come.
    blockedInARow = BlocksLaterNames(result.failure) ? blockedInARow + 1 : 0;
    if (blockedInARow == kWallAfter && !run.AllListed()) {
      // Asking on only costs the user time (a dead network waits out every
      // connect limit) or prolongs the engine's block.
      queue.Drop();
      const int left = run.ListTheRest(Describe(result.failure));
      view.ShowError(WallMessage(result.failure, kWallAfter, left));
      return;
    }
    if (wantedAgain) answered.emplace(result.name, std::move(result));
  }
  // After a stop the names left keep a line, so that they can be asked for
  // again; after a whole run there are none.
  queue.Drop();
  run.ListTheRest("stopped");
}
