/*
 * Turns the settings file into what a run needs to use the store. ReadKeptSetup opens the file and
 * passes the same QSettings first to ReadStoreSettings, then to ReadSourceChoice; either one
 * returning nothing ends the reading. IdentityOf then reduces the chosen source to the fields that
 * the store matches kept answers by.
 */
#include "setup/store_settings.h"

#include <QSettings>

#include "setup/setting_text.h"

namespace {

// A whole number from 0 up, or none.
std::optional<int> WholeNumber(const QVariant& value) {
  bool ok = false;
  // The whole text must be a number that fits an int: " 7 " gives 7, while "7 days", "1.5" and an
  // empty text fail here. "-1" converts, and is refused by the sign test.
  const int number = value.toString().trimmed().toInt(&ok);
  if (!ok || number < 0) return std::nullopt;
  return number;
}

}  // namespace

std::optional<StoreSettings> ReadStoreSettings(QSettings& settings,
                                               std::string* problem) {
  StoreSettings store;
  settings.beginGroup("store");
  const QVariant enabled = settings.value("enabled");
  const QVariant keepDays = settings.value("keep-days");
  const QVariant confirmAbove = settings.value("confirm-above");
  // A connection string has '&', '=' and ',' (a list of hosts) in it, and a
  // name may have anything: read as written.
  store.server = SettingText(settings, "server");
  store.name = SettingText(settings, "name");
  // The group is left before any value is checked, so that no early return leaves it open for the
  // next reader of `settings`.
  settings.endGroup();
  if (enabled.isValid()) {
    const QString text = enabled.toString().trimmed().toLower();
    if (text != "true" && text != "false") {
      *problem = "The store's enabled \"" + enabled.toString().toStdString() +
                 "\" is neither true nor false.";
      return std::nullopt;
    }
    store.enabled = text == "true";
  }
  for (const auto& [value, field, name] :
       {std::tuple{&keepDays, &store.keepDays, "keep-days"},
        std::tuple{&confirmAbove, &store.confirmAbove, "confirm-above"}}) {
    if (!value->isValid()) continue;
    const std::optional<int> number = WholeNumber(*value);
    if (!number) {
      *problem = std::string("The store's ") + name + " \"" +
                 value->toString().toStdString() + "\" is not a whole number from 0.";
      return std::nullopt;
    }
    *field = *number;
  }
  return store;
}

// The store finds a source by all these fields together, so a change to what is put in any of them
// leaves the answers kept before unfound.
SourceIdentity IdentityOf(const SourceChoice& choice, const std::string& pageEngine) {
  if (choice.kind == SourceChoice::Kind::kJson) {
    const JsonSourceSettings& json = choice.json;
    SourceIdentity identity;
    identity.kind = "json";
    identity.address = json.address;
    identity.countPointer = json.countPointer;
    identity.method = json.method == HttpMethod::kPost ? "POST" : "GET";
    identity.body = json.body;
    identity.contentType = json.contentType;
    identity.queryEncoding = json.servicePercentDecodes ? "percent-decoding" : "";
    // A queued service's answers come from its tasks: another source than
    // its live questions, whose waiting tasks are its own.
    if (json.queue) {
      identity.kind = "queued";
      identity.address = json.queue->post;
      identity.body = json.queue->postTask;
    }
    return identity;
  }
  SourceIdentity page;
  page.kind = "page";
  page.address = pageEngine;
  return page;
}

std::optional<KeptSetup> ReadKeptSetup(const SourceSetup& setup, std::string* problem) {
  KeptSetup kept;
  SourceChoice choice;
  if (!setup.settingsFile.isEmpty()) {
    QSettings settings(setup.settingsFile, QSettings::IniFormat);
    // Read even when the store is disabled, and before the source: of two problems, the store's is
    // the one told.
    std::optional<StoreSettings> store = ReadStoreSettings(settings, problem);
    if (!store) return std::nullopt;
    kept.store = *store;
    std::optional<SourceChoice> read = ReadSourceChoice(settings, problem);
    if (!read) return std::nullopt;
    choice = *read;
  }
  kept.source = IdentityOf(choice, setup.pageEngine);
  // Tests the choice, not the identity's kind, so a "queued" source counts as keyed too.
  kept.keyed = choice.kind == SourceChoice::Kind::kJson;
  if (kept.keyed) kept.price = choice.json.price;
  return kept;
}
