#pragma once

#include <QString>
#include <QStringList>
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

// What the group "source" of a settings file says, read as it is: every
// usable value, and the ones that cannot be used as close to what is written
// as a choice can hold (a parallel out of range stays out of range), so that
// whoever shows them shows what is there. `problem` names the first setting
// that cannot be used ("" for the file as a whole).
struct SourceSettingsRead {
  SourceChoice choice;
  std::optional<SettingProblem> problem;
};

// Reads the group "source" of `settings`: `kind` (page or json; page when
// missing), `address`, `count`, `key-header`, `parallel`, `pace`, `method`,
// `body`, `content-type`, `auth`, `login`, `query-decoding` (none or
// percent), `message`, `account`, `left`, `rate`, `balance`, `no-results` (a
// list of texts), `empty` (pointer=value) and `price` (money per 1,000
// questions and its currency: "2.00 USD", see PriceFrom). A JSON source's
// settings must pass SettingsProblem().
SourceSettingsRead ReadSourceSettings(QSettings& settings);

// The same for a run: nothing, with the problem's sentence in *problem,
// when a setting is there but unusable.
std::optional<SourceChoice> ReadSourceChoice(QSettings& settings, std::string* problem);

// The settings that are lists, as QSettings reads them (see
// KeepHandWrittenValues).
inline const QStringList kListSettings{"source/no-results"};

// Writes the choice to the group "source" of `settings`. Never the key.
void WriteSourceChoice(QSettings& settings, const SourceChoice& choice);

// The settings file the program reads: Qt's default for organisation and
// application "brevantor" ($XDG_CONFIG_HOME/brevantor/brevantor.conf).
QString DefaultSettingsFile();
