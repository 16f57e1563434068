#include "terminal/batch_output.h"

#include <algorithm>

#include "results/result_line.h"
#include "results/results_csv.h"
#include "lookup/lookup_result.h"

namespace {

// The results reordered as the window's list shows them.
std::vector<LookupResult> InListOrder(const std::vector<LookupResult>& results) {
  std::vector<std::pair<SortableResultLine, std::size_t>> keyed;
  keyed.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i)
    keyed.emplace_back(SortableResultLine(results[i]), i);
  // Stable: lines that are alike keep the order the run found them in.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LookupResult> ordered;
  ordered.reserve(results.size());
  for (const auto& [line, index] : keyed) ordered.push_back(results[index]);
  return ordered;
}

}  // namespace

std::string BatchOutput(const std::vector<LookupResult>& results, bool csv) {
  const std::vector<LookupResult> ordered = InListOrder(results);
  if (csv) return ResultsCsv(ordered);
  std::string out;
  for (const LookupResult& result : ordered) out += ResultLine(result) + "\n";
  return out;
}

int BatchExitStatus(const RunOutcome& outcome, int stopSignal) {
  if (stopSignal != 0) return 128 + stopSignal;
  // A refused key or a used-up quota refuses every name, as a missing key
  // would have; a list that could not be read looked nothing up.
  if (outcome.SourceRefused() || outcome.end == RunOutcome::End::kNoList) return 2;
  return outcome.tally.failed == 0 ? 0 : 1;
}
