#pragma once

#include <QString>
#include <optional>
#include <string>

#include "lookup/json_source_settings.h"

class QSettings;

// Where the counts come from, as the user chose it in the Count source
// dialog: the described result page unless the settings say otherwise.
struct SourceChoice {
  enum class Kind { kPage, kJson };
  Kind kind = Kind::kPage;
  JsonSourceSettings json;
  int parallel = 1;  // questions in flight at once, for a JSON source
  int pace = 0;      // the most questions a minute, for a JSON source; 0: no limit
};

// The most questions a JSON source may have in flight at once (the page
// source asks one at a time), and the highest pace it may be given.
inline constexpr int kMostInFlight = 64;
inline constexpr int kFastestPace = 6000;

// Reads the group "source" of `settings`: `kind` (page or json; page when
// missing), `address`, `count`, `key-header`, `parallel`, `pace`, `method`,
// `body`, `content-type`, `auth`, `login`, `query-decoding` (none or
// percent), `message`, `account`, `left`, `rate`. Nothing, with one
// sentence naming the setting in *problem, when a setting is there but
// unusable; a JSON source's settings must pass SettingsProblem().
std::optional<SourceChoice> ReadSourceChoice(QSettings& settings, std::string* problem);

// Writes the choice to the group "source" of `settings`. Never the key.
void WriteSourceChoice(QSettings& settings, const SourceChoice& choice);

// The settings file the program reads: Qt's default for organisation and
// application "brevantor" ($XDG_CONFIG_HOME/brevantor/brevantor.conf).
QString DefaultSettingsFile();
