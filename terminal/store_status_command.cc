/*
 * Gathers the report in one string and writes it at the end, while troubles go to the error stream
 * as they are met. The settings are read first: when they cannot be read, or keep no counts, the
 * run ends before the counts file or the server is looked at. A server that cannot be used only
 * turns the status to 2, and the rest of the report is still printed.
 */
#include "terminal/store_status_command.h"

#include <QSettings>
#include <filesystem>
#include <optional>
#include <string>

#include "run/run_plan.h"
#include "setup/source_settings.h"
#include "setup/store_settings.h"
#include "store/count_store.h"
#include "store/server_store.h"

int RunStoreStatusCommand(std::FILE* out, std::FILE* err, ServerStore::PasswordFor password) {
  const auto say = [err](const std::string& message) {
    std::fprintf(err, "brevantor: %s\n", message.c_str());
  };
  std::string problem;
  QSettings settings(DefaultSettingsFile(), QSettings::IniFormat);
  const std::optional<StoreSettings> store = ReadStoreSettings(settings, &problem);
  if (!store) {
    say(problem);
    return 2;
  }
  if (!store->enabled) {
    std::fputs("No counts are kept: the settings' [store] enabled is false.\n", out);
    return std::fflush(out) == 0 ? 0 : 2;
  }
  std::string text;
  int status = 0;
  const std::string path = DefaultStorePath();
  std::error_code ec;
  std::optional<CountStore> file;
  // Only a file already there is opened, so asking makes none. An error from the check counts as
  // absent.
  if (std::filesystem::exists(path, ec)) {
    file.emplace(path, say);
    text += "Counts are kept in " + path + ".\n";
  } else {
    text += "Counts are kept in " + path + ", which holds none yet.\n";
  }
  if (store->server.empty()) {
    text += "They are kept on this computer only: the settings' [store] names no server.\n";
  } else {
    // Its troubles are said once, here, as the reason for status 2.
    ServerStore server(store->server, nullptr, std::move(password));
    const std::string who = store->name.empty() ? DefaultAskerLabel() : store->name;
    if (server.Usable()) {
      text += "They are shared with the team on " + server.Where() + " (its schema " +
              std::to_string(server.schemaVersion()) + "), as " + who + ".\n";
      if (server.readOnly())
        text += "The team's tables are newer than this program knows: they are read, "
                "and answers are kept on this computer only.\n";
    } else {
      say("Counts are not shared: " + server.problem() + ".");
      status = 2;
    }
  }
  const std::int64_t waiting = file ? file->CountWaitingToBeShared() : 0;
  // With a server named, a count of 0 is reported too; without one, the line appears only when
  // answers wait.
  if (waiting > 0 || !store->server.empty())
    text += Thousands(waiting) + (waiting == 1 ? " answer waits" : " answers wait") +
            " to be shared.\n";
  // Buffered output may fail only at the flush, so both are checked before the status is returned.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
    return 2;
  return status;
}
