#include "setup/setting_text.h"

#include <QFile>
#include <QStringList>
#include <optional>

namespace {

// The value of `key` in `group` as the file at `path` holds it, the line's
// text after the first '=' with the blanks around it taken off; none when
// the file or the line is not there.
std::optional<QString> RawValue(const QString& path, const QString& group,
                                const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(file.readAll());
  QString current;  // the group of the lines read, "" before the first header
  std::optional<QString> found;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      current = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    // The last line for a key counts, as it does for QSettings.
    if ((current == group || (group.isEmpty() && current == "General")) &&
        line.left(equals).trimmed() == key)
      found = line.mid(equals + 1).trimmed();
  }
  return found;
}

}  // namespace

std::string SettingText(QSettings& settings, const QString& key) {
  const QVariant value = settings.value(key);
  if (!value.isValid()) return {};
  const std::optional<QString> raw = RawValue(settings.fileName(), settings.group(), key);
  if (raw && !raw->startsWith('"')) return raw->toStdString();
  // Written by QSettings, or not in the file yet: its own reading holds.
  if (value.userType() == QMetaType::QStringList)
    return value.toStringList().join(',').toStdString();
  return value.toString().toStdString();
}

void KeepHandWrittenValues(QSettings& settings, const QStringList& lists) {
  for (const QString& key : settings.allKeys()) {
    if (lists.contains(key)) continue;
    const qsizetype slash = key.lastIndexOf('/');
    const QString group = slash < 0 ? QString() : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    const std::optional<QString> raw = RawValue(settings.fileName(), group, name);
    if (!raw || raw->startsWith('"')) continue;
    const QVariant value = settings.value(key);
    if (value.userType() == QMetaType::QStringList || value.toString() != *raw)
      settings.setValue(key, *raw);
  }
}
