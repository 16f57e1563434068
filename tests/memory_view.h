#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "results/result_line.h"
#include "lookup/lookup_result.h"
#include "run/batch_run.h"

// A run's events in memory: whatever the run hands on is kept for the test
// to read, and a stop can be asked for from another thread. The go-ahead is
// answered by `goAhead`, set before the run.
// What a face says of an outcome (its wall, its scratch files' troubles)
// goes to `errors` through Tell, the wall in words of the test's own
// (kTestWallWords).
class MemoryView : public RunEvents {
 public:
  std::string input;  // the pasted text
  NameList nameList;  // the run's names
  std::vector<std::string> names;     // nameList's, after RunBatch
  std::vector<LookupResult> results;  // as they were added
  std::vector<std::string> lines;     // each result's line, as shown
  std::vector<std::string> reasons;   // each result's reason, as its tooltip
  std::vector<std::string> errors;
  std::vector<Wall> walls;
  std::vector<int> progress;
  std::atomic<bool> stop{false};
  bool goAhead = true;
  // Also told of each line, after it is kept here.
  std::function<void(const LookupResult&)> onLine;

  bool GoAhead(const RunPlan&, AccountQuestion&) override { return goAhead; }
  void Progress(int current, int total) override {
    progress.push_back(current);
    EXPECT_LE(current, total);
  }
  void LineAnswered(const LookupResult& result) override {
    results.push_back(result);
    lines.push_back(ResultLine(result));
    reasons.push_back(Describe(result.failure));
    if (onLine) onLine(result);
  }
  bool StopRequested() override { return stop; }
  bool KeepsLines() const override { return keepsLines; }
  bool keepsLines = false;

  // What a face says once `outcome` is in.
  void Tell(const RunOutcome& outcome) {
    for (const std::string& problem : outcome.fileProblems) errors.push_back(problem);
    if (outcome.wall) {
      walls.push_back(*outcome.wall);
      errors.push_back(WallMessage(*outcome.wall, kTestWallWords));
    }
  }

  static inline const WallWords kTestWallWords = {"[other source]", "[check key]",
                                                  "[renew quota]", "[ask again]"};

  // The result added for `name`.
  const LookupResult& Line(const std::string& name) const {
    for (const LookupResult& result : results)
      if (result.name == name) return result;
    throw std::out_of_range("no line for " + name);
  }
};

// A whole run of the view's pasted text, told to the view as a face would.
inline RunOutcome RunBatch(MemoryView& view, const ResultCountLookup& lookup,
                           FileService& files, KeptCounts* kept = nullptr) {
  RunOutcome outcome = RunBatch(view.input, view.nameList, lookup, files, kept, view);
  view.names = view.nameList.ToVector();
  view.Tell(outcome);
  return outcome;
}

// The loop alone over `names`, told to the view as a face would.
inline RunOutcome LookUpNames(MemoryView& view, const ResultCountLookup& lookup,
                              const std::vector<std::string>& names,
                              KeptCounts* kept = nullptr) {
  RunOutcome outcome = LookUpNames(names, lookup, kept, view);
  view.Tell(outcome);
  return outcome;
}
