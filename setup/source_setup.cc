#include "setup/source_setup.h"

#include <QSettings>

#include "lookup/json_source.h"
#include "lookup/page_source.h"

SourceMaker MakerFor(const SourceChoice& choice, const std::string& key,
                     const std::string& pageEngine) {
  if (choice.kind == SourceChoice::Kind::kJson)
    return [choice, key, pageEngine](FileService&) {
      return std::make_unique<JsonCountSource>(choice.json, key, pageEngine,
                                               choice.parallel, choice.pace);
    };
  return [pageEngine](FileService& files) {
    return std::make_unique<PageCountSource>(pageEngine, files);
  };
}

std::optional<SourceMaker> ChosenSource(const SourceSetup& setup, std::string* problem) {
  SourceChoice choice;
  if (!setup.settingsFile.isEmpty()) {
    QSettings settings(setup.settingsFile, QSettings::IniFormat);
    std::optional<SourceChoice> read = ReadSourceChoice(settings, problem);
    if (!read) return std::nullopt;
    choice = *read;
  }
  std::string key;
  if (choice.kind == SourceChoice::Kind::kJson) {
    key = setup.keys ? setup.keys->Load().value : std::string();
    if (key.empty()) {
      *problem =
          "The count source needs a key: enter it in Count source… (Ctrl+,), or set "
          "BREVANTOR_API_KEY.";
      return std::nullopt;
    }
  }
  return MakerFor(choice, key, setup.pageEngine);
}
