#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/name_list.h"
#include "run/run_events.h"
#include "run/run_outcome.h"

class FileService;
class KeptCounts;
class ResultCountLookup;

// Scratch file the pasted text goes through on its way to the names list.
inline constexpr char kDomainsFile[] = "domains.dat";

// Saves `pasted` to kDomainsFile, reads it back item by item and appends
// each non-empty item, cleaned, to `names` (see CleanNames); with
// `leftOut`, says how many lines of a list of domains were left out as no
// domain. False, with the reason in one sentence, when the file cannot be
// written or read; `names` is then as it was.
bool ReadNames(std::string_view pasted, FileService& files, NameList& names,
               std::string* err, int* leftOut = nullptr);

// True when `pasted`, read and cleaned as ReadNames reads and cleans it,
// gives at least one name.
bool PasteHoldsNames(std::string_view pasted);

// After this many names in a row that failed in a way the next name would
// meet too (see BlocksLaterNames), a run stops asking the engine.
inline constexpr int kWallAfter = 3;

// The main run: reads `pasted` into `names` (ReadNames), then looks up every
// name of `names` (those of earlier runs the caller kept, and the new ones)
// with `lookup`, one line a name, each handed to `events` as its answer
// comes (see LookUpNames). Its scratch files go through `files`, and both
// are deleted however the run ends. When the pasted text cannot be saved or
// read back, the run looks nothing up and ends kNoList. When the engine
// cannot be had for kWallAfter names in a row, the names left get "????"
// lines that say they were not looked up, and the run ends at the wall.
// When the user stops the run, the lines found so far stay and the names
// left get "????" lines that say so. A name that appears more than once, in
// one spelling or several that are the same domain (NameKeys), is asked
// once; every appearance gets a line of its own, in its own spelling, with
// that one answer.
//
// With `kept`, a name whose count is kept gets that count and is not asked,
// and every answer is handed to `kept`. Before the first question `events`
// is shown the run's plan (RunEvents::GoAhead); when it declines, the run
// asks nothing and ends kDeclined. A stop while the account is asked ends
// the run as a stop does, with nothing to confirm.
RunOutcome RunBatch(std::string pasted, NameList& names, const ResultCountLookup& lookup,
                    FileService& files, KeptCounts* kept, RunEvents& events);

// The loop of a run over `names`, with no plan shown: each result, or the
// line of a name not looked up, goes to `events`; progress, stopping and the
// wall as RunBatch describes. Names are asked in list order, up to
// lookup.MostInFlight() at once; the lines come as the answers do, so with
// more than one in flight not in list order. Failures count toward the wall
// in the order they come; the wall and a stop cut the questions in flight
// short, and their names get lines that say they were not looked up. A name
// `kept` has a count for is not asked; every answer is given to `kept`
// before its line. `account` is the source's account's answer when the run
// asked it already; without it the account is asked before the first
// question (see LookupQueue).
RunOutcome LookUpNames(const NameList& names, const ResultCountLookup& lookup,
                       KeptCounts* kept, RunEvents& events,
                       std::optional<AccountFacts> account = std::nullopt);
RunOutcome LookUpNames(const std::vector<std::string>& names, const ResultCountLookup& lookup,
                       KeptCounts* kept, RunEvents& events,
                       std::optional<AccountFacts> account = std::nullopt);

// A run over names already listed (those without a count, or lines asked
// again), with the plan shown first as RunBatch shows it: the scratch files
// are deleted at its end, as after a run.
RunOutcome LookUpAgain(const std::vector<std::string>& names, const ResultCountLookup& lookup,
                       KeptCounts* kept, RunEvents& events);
