#include "window/window_place.h"

#include <QSettings>
#include <QWidget>

#include "setup/setting_text.h"
#include "setup/source_settings.h"

namespace {

// Qt's own record of a top-level window: its frame's place, its size, the
// screen it was on, maximized or not. Restoring it also brings a window
// back onto a screen that has since gone or shrunk.
constexpr char kGeometry[] = "window/geometry";

}  // namespace

bool RestoreWindowPlace(QWidget& window, const QString& settingsFile) {
  if (settingsFile.isEmpty()) return false;
  const QSettings settings(settingsFile, QSettings::IniFormat);
  const QByteArray kept = settings.value(kGeometry).toByteArray();
  return !kept.isEmpty() && window.restoreGeometry(kept);
}

void KeepWindowPlace(const QWidget& window, const QString& settingsFile) {
  if (settingsFile.isEmpty()) return;
  QSettings settings(settingsFile, QSettings::IniFormat);
  KeepHandWrittenValues(settings, kListSettings);
  settings.setValue(kGeometry, window.saveGeometry());
}
