#include "setup/source_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

std::string Setting(QSettings& settings, const char* key) {
  return settings.value(key).toString().toStdString();
}

// Reads `parallel` into *choice; the problem when it is not a number in range.
// A number out of range is kept as it is written.
std::optional<SettingProblem> ReadParallel(QSettings& settings, SourceChoice* choice) {
  const QVariant parallel = settings.value("parallel");
  if (!parallel.isValid()) return std::nullopt;
  bool ok = false;
  const int number = parallel.toString().trimmed().toInt(&ok);
  if (ok) choice->parallel = number;
  if (ok && number >= 1 && number <= kMostInFlight) return std::nullopt;
  return SettingProblem{"parallel", "The count source's parallel \"" +
                                        parallel.toString().toStdString() +
                                        "\" is not a number from 1 to " +
                                        std::to_string(kMostInFlight) + "."};
}

// Reads `no-results` and `empty`, how the service says it found nothing.
std::optional<SettingProblem> ReadNoResultsSigns(QSettings& settings,
                                                 NoResultsSigns* signs) {
  for (const QString& text : settings.value("no-results").toStringList())
    if (!text.trimmed().isEmpty()) signs->words.push_back(text.trimmed().toStdString());
  const std::string empty = Setting(settings, "empty");
  if (empty.empty()) return std::nullopt;
  if (const std::optional<NoResultsSigns> sign = EmptySignFrom(empty)) {
    signs->pointer = sign->pointer;
    signs->value = sign->value;
    return std::nullopt;
  }
  return SettingProblem{"empty", "The count source's empty \"" + empty +
                                     "\" is not written pointer=value."};
}

void WriteNoResultsSigns(QSettings& settings, const NoResultsSigns& signs) {
  QStringList words;
  for (const std::string& text : signs.words) words << QString::fromStdString(text);
  if (!words.isEmpty()) settings.setValue("no-results", words);
  if (!signs.pointer.empty())
    settings.setValue("empty", QString::fromStdString(EmptySignText(signs)));
}

}  // namespace

SourceSettingsRead ReadSourceSettings(QSettings& settings) {
  SourceSettingsRead read;
  SourceChoice& choice = read.choice;
  settings.beginGroup("source");
  const std::string kind = Setting(settings, "kind");
  choice.json.address = Setting(settings, "address");
  choice.json.countPointer = Setting(settings, "count");
  choice.json.keyHeader = Setting(settings, "key-header");
  std::optional<SettingProblem> parallelProblem = ReadParallel(settings, &choice);
  std::optional<SettingProblem> signsProblem =
      ReadNoResultsSigns(settings, &choice.json.noResults);
  settings.endGroup();
  if (settings.status() != QSettings::NoError) {
    read.problem =
        SettingProblem{"", "The settings file " + settings.fileName().toStdString() +
                               " cannot be read."};
    return read;
  }
  if (kind.empty() || kind == "page") return read;
  choice.kind = SourceChoice::Kind::kJson;
  if (kind != "json")
    read.problem = SettingProblem{
        "kind", "The count source's kind \"" + kind + "\" is neither page nor json."};
  if (!read.problem) read.problem = FirstSettingProblem(choice.json);
  if (!read.problem) read.problem = std::move(parallelProblem);
  if (!read.problem) read.problem = std::move(signsProblem);
  return read;
}

std::optional<SourceChoice> ReadSourceChoice(QSettings& settings, std::string* problem) {
  SourceSettingsRead read = ReadSourceSettings(settings);
  if (read.problem) {
    *problem = std::move(read.problem->sentence);
    return std::nullopt;
  }
  return std::move(read.choice);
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
    WriteNoResultsSigns(settings, choice.json.noResults);
  }
  settings.endGroup();
  settings.sync();
}

QString DefaultSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/brevantor/brevantor.conf";
}
