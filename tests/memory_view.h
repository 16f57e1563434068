#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/result_line.h"
#include "lookup/lookup_result.h"

// The window's side of a run, in memory: whatever the run hands it is kept
// for the test to read, and a stop can be asked for from another thread. A
// wall is kept as it came, and its message goes to the errors in words of
// the test's own (kTestWallWords).
class MemoryView : public BatchView {
 public:
  std::string input;  // the pasted text
  std::vector<std::string> names;
  std::vector<LookupResult> results;  // as they were added
  std::vector<std::string> lines;     // each result's line, as shown
  std::vector<std::string> reasons;   // each result's reason, as its tooltip
  std::vector<std::string> errors;
  std::vector<Wall> walls;
  std::vector<int> progress;
  std::atomic<bool> stop{false};

  std::string InputText() override { return input; }
  void ShowResultFace() override {}
  void ShowInputFace() override {}
  void AppendNames(const std::vector<std::string>& more) override {
    names.insert(names.end(), more.begin(), more.end());
  }
  int NameCount() override { return static_cast<int>(names.size()); }
  std::string NameAt(int index) override { return names.at(index); }
  void ClearResults() override {
    results.clear();
    lines.clear();
    reasons.clear();
  }
  void AddResult(const LookupResult& result) override {
    results.push_back(result);
    lines.push_back(ResultLine(result));
    reasons.push_back(Describe(result.failure));
  }
  void ShowProgress(int current, int total) override {
    progress.push_back(current);
    EXPECT_LE(current, total);
  }
  bool StopRequested() override { return stop; }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  void ShowWall(const Wall& wall) override {
    walls.push_back(wall);
    errors.push_back(WallMessage(wall, kTestWallWords));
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
