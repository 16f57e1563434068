#include "batch/batch_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "batch/clean_item.h"
#include "batch/result_line.h"
#include "lookup/page_source.h"
#include "lookup/result_count.h"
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

// Deletes both scratch files when the run ends, however it ends.
class ScratchCleanup {
 public:
  explicit ScratchCleanup(BatchView& view) : view_(view) {}
  ~ScratchCleanup() {
    std::string err;
    for (const char* file : {kPageFile, kDomainsFile}) {
      if (FileService::Exists(file) && !FileService::Delete(file, &err))
        view_.ShowError(FileProblem("delete", file, err));
    }
  }

 private:
  BatchView& view_;
};

// Reads the saved text back into the names list; false, with the reason,
// when the file cannot be read.
bool ReadNames(BatchView& view, FileService& files, std::string* err) {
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
  const std::vector<std::string> names = CleanNames(items);
  files.CloseAll();
  // In one go: a long paste then costs the list one insertion, not one a name.
  view.AppendNames(names);
  return true;
}

// Asks the source's account for the searches left before the view sees
// `plan`, and writes them into it. Only when the view will show the plan and
// the run asks anything: a run of kept counts alone spends nothing, and must
// not wait on the network. The answer, whatever it is, goes on to the run's
// pace, so that the account is asked once a run.
std::optional<AccountFacts> LearnSearchesLeft(BatchView& view,
                                              const ResultCountLookup& lookup,
                                              RunPlan& plan) {
  if (plan.questions == 0 || !view.ShowsPlan(plan)) return std::nullopt;
  std::optional<AccountFacts> account = lookup.AskAccount();
  if (account && account->searchesLeft)
    plan.searchesLeft = static_cast<long long>(std::min<std::uint64_t>(
        *account->searchesLeft, std::numeric_limits<long long>::max()));
  return account;
}

// Shows the view the plan, with what the account says; false when the view
// declines it. A stop while the account was asked leaves nothing to confirm:
// the run goes on to end as stopped.
bool GoAheadWithAccount(BatchView& view, const ResultCountLookup& lookup, RunPlan& plan,
                        std::optional<AccountFacts>* account) {
  *account = LearnSearchesLeft(view, lookup, plan);
  return view.StopRequested() || view.GoAhead(plan);
}

}  // namespace

bool LoadNames(BatchView& view, FileService& files, std::string* err) {
  if (!SaveTextFile(files, kDomainsFile, view.InputText(), err)) {
    *err = FileProblem("write", kDomainsFile, *err);
    return false;
  }
  if (!ReadNames(view, files, err)) {
    *err = FileProblem("read", kDomainsFile, *err);
    return false;
  }
  return true;
}

bool PasteHoldsNames(std::string_view pasted) {
  std::vector<std::string_view> items;
  for (std::size_t pos = 0; pos < pasted.size();)
    items.push_back(ReadNextItem(pasted, &pos));
  return !CleanNames(items).empty();
}

RunTally LookUpAgain(BatchView& view, const ResultCountLookup& lookup,
                     const std::vector<std::string>& names,
                     const std::function<void(const LookupResult&)>& add,
                     KeptCounts* kept) {
  ScratchCleanup cleanup(view);
  PlannedRun planned(kept, names);
  std::optional<AccountFacts> account;
  if (!GoAheadWithAccount(view, lookup, planned.plan(), &account)) return {};
  return LookUpNames(view, lookup, names, add, &planned, std::move(account));
}

RunTally RunBatch(BatchView& view, const ResultCountLookup& lookup, FileService& files,
                  KeptCounts* kept) {
  view.ShowResultFace();
  ScratchCleanup cleanup(view);

  std::string err;
  if (!LoadNames(view, files, &err)) {
    view.ShowInputFace();
    view.ShowError(err + "\nNothing was looked up.");
    return {};
  }

  std::vector<std::string> names(static_cast<std::size_t>(view.NameCount()));
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = view.NameAt(static_cast<int>(i));
  // The plan before the list is emptied: a run the user declines leaves the
  // last results as they were.
  PlannedRun planned(kept, names);
  std::optional<AccountFacts> account;
  if (!GoAheadWithAccount(view, lookup, planned.plan(), &account)) {
    view.ShowInputFace();
    return {};
  }
  view.ClearResults();
  return LookUpNames(
      view, lookup, names,
      [&view](const LookupResult& result) { view.AddResult(result); }, &planned,
      std::move(account));
}
