#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_outcome.h"

struct LookupResult;

// What a batch run writes to standard output: the results in the order of
// the window's list (fewest results first, see SortableResultLine), as the
// window's lines, '0007  example.com', one a line, or with `csv` as a CSV
// table (see ResultsCsv).
std::string BatchOutput(const std::vector<LookupResult>& results, bool csv);

// The exit status of a batch run: 128 + the signal that stopped it; else 2
// when the list could not be read, or the run stopped because the source
// refused the key or its quota is used up (nothing could be looked up);
// else 0 when every line got a count and 1 when any did not.
int BatchExitStatus(const RunOutcome& outcome, int stopSignal);
