#include "setup/source_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

std::string Setting(QSettings& settings, const char* key) {
  return settings.value(key).toString().toStdString();
}

}  // namespace

std::optional<SourceChoice> ReadSourceChoice(QSettings& settings, std::string* problem) {
  SourceChoice choice;
  settings.beginGroup("source");
  const std::string kind = Setting(settings, "kind");
  choice.json.address = Setting(settings, "address");
  choice.json.countPointer = Setting(settings, "count");
  choice.json.keyHeader = Setting(settings, "key-header");
  const QVariant parallel = settings.value("parallel");
  settings.endGroup();
  if (settings.status() != QSettings::NoError) {
    *problem =
        "The settings file " + settings.fileName().toStdString() + " cannot be read.";
    return std::nullopt;
  }
  if (kind.empty() || kind == "page") return choice;
  if (kind != "json") {
    *problem = "The count source's kind \"" + kind + "\" is neither page nor json.";
    return std::nullopt;
  }
  choice.kind = SourceChoice::Kind::kJson;
  if (auto bad = SettingsProblem(choice.json)) {
    *problem = *bad;
    return std::nullopt;
  }
  if (parallel.isValid()) {
    bool ok = false;
    choice.parallel = parallel.toString().trimmed().toInt(&ok);
    if (!ok || choice.parallel < 1 || choice.parallel > kMostInFlight) {
      *problem = "The count source's parallel \"" + parallel.toString().toStdString() +
                 "\" is not a number from 1 to " + std::to_string(kMostInFlight) + ".";
      return std::nullopt;
    }
  }
  return choice;
}

void WriteSourceChoice(QSettings& settings, const SourceChoice& choice) {
  settings.beginGroup("source");
  settings.remove("");
  if (choice.kind == SourceChoice::Kind::kPage) {
    settings.setValue("kind", "page");
  } else {
    settings.setValue("kind", "json");
    settings.setValue("address", QString::fromStdString(choice.json.address));
    settings.setValue("count", QString::fromStdString(choice.json.countPointer));
    if (!choice.json.keyHeader.empty())
      settings.setValue("key-header", QString::fromStdString(choice.json.keyHeader));
    settings.setValue("parallel", choice.parallel);
  }
  settings.endGroup();
  settings.sync();
}

QString DefaultSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/brevantor/brevantor.conf";
}
