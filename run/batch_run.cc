#include "run/batch_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "names/clean_item.h"
#include "lookup/page_source.h"
#include "lookup/result_count.h"
#include "run/kept_counts.h"
#include "run/pending_tasks.h"
#include "run/queued_run.h"
#include "run/run_plan.h"
#include "textfiles/file_service.h"
#include "textfiles/item_reader.h"
#include "textfiles/text_files.h"

namespace {

// "Cannot VERB FILE in FOLDER:\nREASON." for a scratch file that failed.
std::string FileProblem(const char* verb, const char* file, const std::string& reason) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return std::string("Cannot ") + verb + " " + file + " in " +
         (ec ? std::string("the working folder") : cwd.string()) + ":\n" + reason + ".";
}

// Deletes both scratch files when the run ends, however it ends, and says
// in the outcome which could not be deleted.
class ScratchCleanup {
 public:
  explicit ScratchCleanup(RunOutcome& outcome) : outcome_(outcome) {}
  ~ScratchCleanup() {
    std::string err;
    for (const char* file : {kPageFile, kDomainsFile}) {
      if (FileService::Exists(file) && !FileService::Delete(file, &err))
        outcome_.fileProblems.push_back(FileProblem("delete", file, err));
    }
  }

 private:
  RunOutcome& outcome_;
};

// Reads the saved text back as names; false, with the reason, when the
// file cannot be read.
bool ReadSavedNames(FileService& files, std::vector<std::string>* names, std::string* err,
                    int* leftOut) {
  const int number = files.FreeFile();
  if (number == 0) {
    *err = "too many open files";
    return false;
  }
  if (!files.OpenForInput(number, kDomainsFile, err)) return false;
  // The items point into the file's content, which lives until it is closed.
  std::vector<std::string_view> items;
  std::string_view item;
  do {
    files.ReadItem(number, &item);
    items.push_back(item);
  } while (!files.AtEnd(number));
  std::vector<ItemFate> fates;
  *names = CleanNames(items, &fates);
  if (leftOut) *leftOut = LinesLeftOut(items, fates);
  files.CloseAll();
  return true;
}

// The plan, the go-ahead and the loop, for names already read.
RunOutcome PlanAndLookUp(const NameList& names,
                         const ResultCountLookup& lookup, KeptCounts* kept,
                         RunEvents& events) {
  PlannedRun planned(kept, names);
  planned.plan().price = lookup.countSource().QuestionPrice();
  // Without a keeper of their own a queued source's tasks last while the
  // program runs; a name whose task waits already costs nothing more.
  MemoryPendingTasks fallback(&planned);
  PendingTasks* pending = planned.Pending();
  if (lookup.countSource().Queued()) {
    std::vector<std::string> waiting;
    for (PendingTask& task : (pending ? *pending : fallback).Waiting())
      waiting.push_back(std::move(task.name));
    planned.AlreadyWaiting(waiting);
  }
  // A run of kept counts alone spends nothing, and must not wait on the
  // network for the account.
  AccountQuestion account(lookup, planned.plan().questions > 0);
  if (!events.GoAhead(planned.plan(), account)) {
    RunOutcome declined;
    declined.end = RunOutcome::End::kDeclined;
    return declined;
  }
  if (lookup.countSource().Queued()) {
    QueuedRunOptions options;
    options.wait = events.WaitsForTasks();
    return LookUpQueued(names, lookup, pending ? *pending : fallback, &planned, events,
                        options);
  }
  return LookUpNames(names, lookup, &planned, events, account.TakeAnswer());
}

}  // namespace

void AccountQuestion::Ask() {
  if (!asked_) {
    asked_ = true;
    answer_ = lookup_.AskAccount();
  }
}

std::optional<double> AccountQuestion::Balance() {
  Ask();
  if (!answer_) return std::nullopt;
  return answer_->balance;
}

std::optional<long long> AccountQuestion::SearchesLeft() {
  Ask();
  if (!answer_ || !answer_->searchesLeft) return std::nullopt;
  return static_cast<long long>(std::min<std::uint64_t>(
      *answer_->searchesLeft, std::numeric_limits<long long>::max()));
}

std::string LeftOutText(int leftOut) {
  if (leftOut <= 0) return {};
  return Thousands(leftOut) + (leftOut == 1 ? " line" : " lines") +
         " without a domain name " + (leftOut == 1 ? "was" : "were") + " left out";
}

RunOutcome::End EndOfWall(const Wall& wall) {
  switch (RemedyFor(wall.failure)) {
    case WallRemedy::kCheckKey:
      return RunOutcome::End::kKeyRefused;
    case WallRemedy::kRenewQuota:
      return RunOutcome::End::kQuotaUsedUp;
    default:
      return RunOutcome::End::kWall;
  }
}

bool ReadNames(std::string_view pasted, FileService& files, NameList& names,
               std::string* err, int* leftOut) {
  if (!SaveTextFile(files, kDomainsFile, pasted, err)) {
    *err = FileProblem("write", kDomainsFile, *err);
    return false;
  }
  std::vector<std::string> read;
  if (!ReadSavedNames(files, &read, err, leftOut)) {
    *err = FileProblem("read", kDomainsFile, *err);
    return false;
  }
  // In one go: a long paste then costs the list one growth, not one a name.
  names.Append(read);
  return true;
}

bool PasteHoldsNames(std::string_view pasted) {
  std::vector<std::string_view> items;
  for (std::size_t pos = 0; pos < pasted.size();)
    items.push_back(ReadNextItem(pasted, &pos));
  return !CleanNames(items).empty();
}

RunOutcome LookUpAgain(const std::vector<std::string>& names, const ResultCountLookup& lookup,
                       KeptCounts* kept, RunEvents& events) {
  RunOutcome outcome;
  {
    ScratchCleanup cleanup(outcome);
    outcome = PlanAndLookUp(NameList(names), lookup, kept, events);
  }
  return outcome;
}

RunOutcome RunBatch(std::string pasted, NameList& names, const ResultCountLookup& lookup,
                    FileService& files, KeptCounts* kept, RunEvents& events) {
  RunOutcome outcome;
  {
    ScratchCleanup cleanup(outcome);
    std::string err;
    int leftOut = 0;
    const bool read = ReadNames(pasted, files, names, &err, &leftOut);
    // The names are in the list now: a long paste is not held through the
    // run beside them.
    std::string().swap(pasted);
    if (!read) {
      outcome.end = RunOutcome::End::kNoList;
      outcome.fileProblems.push_back(err + "\nNothing was looked up.");
    } else {
      outcome = PlanAndLookUp(names, lookup, kept, events);
      outcome.leftOut = leftOut;
    }
  }
  return outcome;
}
