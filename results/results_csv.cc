/*
 * Builds a header and one four-cell row per result, then leaves quoting and formula guarding to
 * CsvTable.
 */
#include "results/results_csv.h"

#include "results/asked_at.h"
#include "results/csv_table.h"
#include "lookup/lookup_result.h"

std::string ResultsCsv(const std::vector<LookupResult>& results) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(results.size() + 1);
  rows.push_back({"name", "count", "reason", "asked_at"});
  // The count is dereferenced only when counted() holds; otherwise Describe fills the reason cell.
  for (const LookupResult& r : results)
    rows.push_back({r.name, r.counted() ? std::to_string(*r.count) : std::string(),
                    r.counted() ? std::string() : Describe(r.failure),
                    r.askedAt ? IsoUtc(*r.askedAt) : std::string()});
  return CsvTable(rows);
}
