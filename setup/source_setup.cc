/*
 * Turns the user's setup into a SourceMaker, a function that builds the count source when it is
 * called. ChosenSource reads the choice, loads the key a JSON source needs and passes both to
 * MakerFor, which picks the source class. Settings and key are settled before a maker exists, so
 * those failures are reported through SourceProblem and not by the maker.
 */
#include "setup/source_setup.h"

#include <QSettings>

#include "lookup/json_source.h"
#include "lookup/page_source.h"
#include "lookup/task_queue.h"

SourceMaker MakerFor(const SourceChoice& choice, const std::string& key,
                     const std::string& pageEngine) {
  // Tested before the plain JSON case, since a queued choice has the kind kJson as well. The
  // captures are copies, so the maker may outlive the arguments.
  if (choice.kind == SourceChoice::Kind::kJson && choice.json.queue)
    return [choice, key, pageEngine](FileService&) -> std::unique_ptr<CountSource> {
      return std::make_unique<QueuedCountSource>(choice.json, *choice.json.queue, key,
                                                 pageEngine, choice.parallel);
    };
  if (choice.kind == SourceChoice::Kind::kJson)
    return [choice, key, pageEngine](FileService&) {
      return std::make_unique<JsonCountSource>(choice.json, key, pageEngine,
                                               choice.parallel, choice.pace);
    };
  return [pageEngine](FileService& files) {
    return std::make_unique<PageCountSource>(pageEngine, files);
  };
}

std::optional<SourceMaker> ChosenSource(const SourceSetup& setup,
                                        SourceProblem* problem) {
  SourceChoice choice;
  // Without a settings file the choice stays at its defaults: the page source, which needs no key.
  if (!setup.settingsFile.isEmpty()) {
    QSettings settings(setup.settingsFile, QSettings::IniFormat);
    std::optional<SourceChoice> read = ReadSourceChoice(settings, &problem->what);
    if (!read) {
      problem->kind = SourceProblem::Kind::kSetting;
      return std::nullopt;
    }
    choice = *read;
  }
  std::string key;
  if (choice.kind == SourceChoice::Kind::kJson) {
    // Only the key kept for the address's own host is ever sent there.
    const std::string host = AddressHost(choice.json.address);
    // No key store and a store without a key for this host both end as an empty key, reported as
    // kNoKey; `keyringWaiting` is asked after the load and can be true only when there is a store.
    key = setup.keys ? setup.keys->Load(host).value : std::string();
    if (key.empty()) {
      problem->kind = SourceProblem::Kind::kNoKey;
      problem->host = host;
      problem->keyringWaiting = setup.keys && setup.keys->keyringWaiting();
      return std::nullopt;
    }
  }
  return MakerFor(choice, key, setup.pageEngine);
}
