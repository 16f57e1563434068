#pragma once

#include <string>
#include <vector>

struct LookupResult;

// The results as a spreadsheet reads them: the header name,count,reason,
// then one row per result in the order given, the count as plain digits
// (empty when there is none) and the reason empty for a counted line.
std::string ResultsCsv(const std::vector<LookupResult>& results);
