#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "lookup/lookup_result.h"

// The batch run's view when it runs without a window: the names and results
// are kept in memory for whoever prints them at the end, and what the window
// would show meanwhile goes to `messages` (standard error) as text. The
// progress ("12 of 30 - example.com") and the countdown of a wait are for a
// person watching a terminal: shown only when asked for, on one line that
// each update writes over. Errors, the wall's message among them, are always
// shown, each on lines of its own, in a terminal's terms: no key or menu of
// the window's is named but the Count source dialog, which keeps the
// settings the command line reads.
class ConsoleView : public BatchView {
 public:
  // `columns` is the terminal's width, so that a progress line never wraps
  // (a wrapped line could not be written over); 0 when not known.
  ConsoleView(std::string inputText, std::FILE* messages, bool showProgress, int columns);

  std::string InputText() override { return inputText_; }
  void ShowResultFace() override {}
  // Only when the pasted text never became a list.
  void ShowInputFace() override { nothingLookedUp_ = true; }
  void AppendNames(const std::vector<std::string>& names) override;
  int NameCount() override { return static_cast<int>(names_.size()); }
  std::string NameAt(int index) override {
    return names_.at(static_cast<std::size_t>(index));
  }
  void ClearResults() override { results_.clear(); }
  void AddResult(const LookupResult& result) override { results_.push_back(result); }
  void ShowProgress(int current, int total) override;
  bool StopRequested() override { return stopRequested_; }
  void ShowError(const std::string& message) override;
  void ShowWall(const Wall& wall) override;

  // Says on a terminal how many names are asked and how many kept; refuses,
  // with one sentence, a run that asks more than LimitQuestions allows.
  bool GoAhead(const RunPlan& plan) override;
  // On a terminal, for a run it lets go ahead.
  bool ShowsPlan(const RunPlan& plan) override;

  // A run that would ask more than `most` questions is refused.
  void LimitQuestions(std::optional<long long> most) { mostQuestions_ = most; }

  // The seconds left of a wait for the source, 0 when it is over.
  void ShowWait(int secondsLeft);
  // Takes the progress line away, for output that follows.
  void EndProgress();
  // May be called from any thread, a signal's included.
  void RequestStop() { stopRequested_ = true; }

  const std::vector<LookupResult>& results() const { return results_; }
  // True when the run could not read its list and looked nothing up.
  bool nothingLookedUp() const { return nothingLookedUp_; }
  // The wall the run stopped at, if it did.
  const std::optional<Wall>& wall() const { return wall_; }

 private:
  void WriteProgress(const std::string& text);
  bool AboveLimit(const RunPlan& plan) const {
    return mostQuestions_ && plan.questions > *mostQuestions_;
  }

  const std::string inputText_;
  std::FILE* const messages_;
  const bool showProgress_;
  const int columns_;
  std::vector<std::string> names_;
  std::vector<LookupResult> results_;
  std::atomic<bool> stopRequested_{false};
  bool nothingLookedUp_ = false;
  std::optional<Wall> wall_;
  std::optional<long long> mostQuestions_;
  bool progressShown_ = false;
  int current_ = 0, total_ = 0;
};
