#include "terminal/history_command.h"

#include <QSettings>
#include <cstdio>
#include <filesystem>

#include "results/asked_at.h"
#include "lookup/lookup_result.h"
#include "names/clean_item.h"
#include "setup/source_settings.h"
#include "setup/store_settings.h"
#include "store/count_store.h"
#include "store/month_spend.h"
#include "store/store_kept_counts.h"

namespace {

std::string HistoryLine(const StoredAnswer& answer) {
  std::string line = IsoUtc(answer.askedAt) + "  " + answer.count.value_or(kFailedCount) +
                     "  " + answer.source.Label();
  if (!answer.count) line += "  " + Describe(answer.failure);
  // Who bought it, where the team's store says (answers kept before there
  // was a team have no label).
  if (!answer.askedBy.empty()) line += "  by " + answer.askedBy;
  return line + "\n";
}

}  // namespace

int RunHistoryCommand(const CommandLine& line, std::FILE* output, std::FILE* errors,
                      ServerStore::PasswordFor password) {
  const auto Say = [errors](const std::string& message) {
    std::fprintf(errors, "brevantor: %s\n", message.c_str());
  };
  std::string problem;
  QSettings settings(DefaultSettingsFile(), QSettings::IniFormat);
  const std::optional<StoreSettings> store = ReadStoreSettings(settings, &problem);
  if (!store) {
    Say(problem);
    return 2;
  }
  if (!store->enabled) {
    Say("no counts are kept: the settings' [store] enabled is false.");
    return 1;
  }
  const std::string path = DefaultStorePath();
  std::error_code ec;
  std::optional<CountStore> counts;
  if (std::filesystem::exists(path, ec))
    counts.emplace(path, Say);
  // The team's answers too, with what waits in the file sent first.
  std::optional<ServerStore> server;
  if (!store->server.empty()) {
    server.emplace(store->server, Say, std::move(password));
    if (counts && server->Usable()) ShareWaiting(*counts, *server);
  }
  int status = 0;
  std::string out;
  for (const std::string& given : line.names) {
    // As a paste gives it: an address gives its host, a listing's line its
    // name.
    std::string name = CleanItem(given);
    if (name.empty()) name = given;
    const std::vector<StoredAnswer> answers =
        HistoryOf(counts ? &*counts : nullptr, name, server ? &*server : nullptr);
    if (answers.empty()) {
      Say("no kept answers for " + name + ".");
      status = 1;
      continue;
    }
    if (line.names.size() > 1) out += name + ":\n";
    for (const StoredAnswer& answer : answers) out += HistoryLine(answer);
  }
  // What the source the settings choose now cost this month, where it has
  // a price: after the answers, as the sum of what they cost.
  if (counts) {
    SourceSetup setup;
    setup.settingsFile = DefaultSettingsFile();
    const std::optional<KeptSetup> kept = ReadKeptSetup(setup, &problem);
    if (kept && kept->price)
      out += MonthSpendText(*counts, kept->source, *kept->price,
                            std::chrono::system_clock::now()) +
             "\n";
  }
  if (std::fwrite(out.data(), 1, out.size(), output) != out.size() ||
      std::fflush(output) != 0) {
    Say("cannot write the history.");
    return 2;
  }
  return status;
}
