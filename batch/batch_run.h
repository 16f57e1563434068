#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/run_plan.h"
#include "lookup/account_facts.h"

class FileService;
class ResultCountLookup;
struct LookupResult;
struct Wall;

// Scratch file the pasted text goes through on its way to the names list.
inline constexpr char kDomainsFile[] = "domains.dat";

// The window's controls as the batch run works on them.
class BatchView {
 public:
  virtual ~BatchView() = default;
  virtual std::string InputText() = 0;  // the pasted text
  virtual void ShowResultFace() = 0;
  virtual void ShowInputFace() = 0;
  // The names list: appended to by the run, emptied only by the clear command.
  virtual void AppendNames(const std::vector<std::string>& names) = 0;
  virtual int NameCount() = 0;
  virtual std::string NameAt(int index) = 0;
  // The result list, which keeps its own order.
  virtual void ClearResults() = 0;
  virtual void AddResult(const LookupResult& result) = 0;
  // Called before line `current` (from 1) of `total` is waited for: the
  // lines handed on so far, and one.
  virtual void ShowProgress(int current, int total) = 0;
  // True once the user asked to stop (Escape, or closing the window);
  // checked after every lookup.
  virtual bool StopRequested() = 0;
  virtual void ShowError(const std::string& message) = 0;
  // The run stopped at a wall (see kWallAfter): told once, in the view's
  // own words (see WallMessage).
  virtual void ShowWall(const Wall& wall) = 0;
  // Before the first question of a run: false when the run should not
  // ask. A view that never holds a run back keeps this one.
  virtual bool GoAhead(const RunPlan& plan) {
    (void)plan;
    return true;
  }
  // True when GoAhead will show `plan` to the user (a question, a line), so
  // that the account's searches left are worth asking for beforehand. A
  // view that shows nothing keeps this one.
  virtual bool ShowsPlan(const RunPlan& plan) {
    (void)plan;
    return false;
  }
};

// Saves the pasted text to kDomainsFile, reads it back item by item and
// appends each non-empty item, cleaned, to the names list. False, with the
// reason, when the file cannot be written or read.
bool LoadNames(BatchView& view, FileService& files, std::string* err);

// True when `pasted`, read and cleaned as LoadNames reads and cleans it,
// gives at least one name.
bool PasteHoldsNames(std::string_view pasted);

// After this many names in a row that failed in a way the next name would
// meet too (see BlocksLaterNames), a run stops asking the engine.
inline constexpr int kWallAfter = 3;

// The main run: saves the pasted text to kDomainsFile, reads it back item
// by item, appends each non-empty item, cleaned, to the names list, empties
// the result list and adds one result per name as its answer comes (see
// LookUpNames), looking each up with `lookup`; its scratch files go through `files`. Both
// scratch files are deleted however the run ends. When the pasted text cannot be saved or
// read back, the run tells the user, looks nothing up and returns to the
// input face. When the engine cannot be had for kWallAfter names in a row,
// the names left get "????" lines that say they were not looked up, and the
// user is told once. When the user stops the run, the lines found so far
// stay and the names left get "????" lines that say so. A name that appears
// more than once, in one spelling or several that are the same domain
// (NameKeys), is asked once; every appearance gets a line of its own, in its
// own spelling, with that one answer.
//
// With `kept`, a name whose count is kept gets that count and is not asked,
// and every answer is handed to `kept`. Before the first question the view
// is shown the run's plan (see BatchView::GoAhead); when it declines, the
// run returns to the input face and asks nothing. When the view shows the
// plan (BatchView::ShowsPlan) and it asks anything, the source's account,
// where it has one, is asked first for the searches left, and the run paces
// by that answer rather than asking again; an account that gives no figure
// leaves the plan without it. A stop while the account is asked ends the
// run as a stop does, with nothing to confirm. Returns what it asked and
// what was kept.
RunTally RunBatch(BatchView& view, const ResultCountLookup& lookup, FileService& files,
                  KeptCounts* kept = nullptr);

// The loop of a run over `names`: each result, or the line of a name not
// looked up, goes to `add`; progress, stopping and the wall as RunBatch
// describes. Names are asked in list order, up to lookup.MostInFlight() at
// once; the results go to `add` as they come, so with more than one in
// flight not in list order. Names that are the same domain are asked once,
// as RunBatch says. Failures count toward the wall in the order they
// come; the wall and a stop cut the questions in flight short, and their
// names get lines that say they were not looked up. A name `kept` has a
// count for is not asked; every answer is given to `kept` before its line.
// `account` is the source's account's answer when the run asked it already;
// without it the account is asked before the first question (see
// LookupQueue).
RunTally LookUpNames(BatchView& view, const ResultCountLookup& lookup,
                     const std::vector<std::string>& names,
                     const std::function<void(const LookupResult&)>& add,
                     KeptCounts* kept = nullptr,
                     std::optional<AccountFacts> account = std::nullopt);

// LookUpNames for names already listed (those without a count, asked
// again): the scratch files are deleted at its end, as after a run. The
// view sees the plan first, with the account's searches left, as in
// RunBatch, and may decline it.
RunTally LookUpAgain(BatchView& view, const ResultCountLookup& lookup,
                     const std::vector<std::string>& names,
                     const std::function<void(const LookupResult&)>& add,
                     KeptCounts* kept = nullptr);
