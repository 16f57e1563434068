#pragma once

#include <string>
#include <vector>

struct LookupResult;

// The results as a spreadsheet reads them: the header
// name,count,reason,asked_at, then one row per result in the order given,
// the count as plain digits (empty when there is none), the reason empty for
// a counted line, and when the source answered (a kept count's own time) in
// UTC as IsoUtc writes it, empty for a name never asked.
std::string ResultsCsv(const std::vector<LookupResult>& results);
