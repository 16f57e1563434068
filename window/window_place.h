#pragma once

#include <QString>

class QWidget;

// The window's size and place on the screen, kept in the settings file's
// group "window" from one start to the next.

// Gives `window` the size and place kept in `settingsFile`; false, leaving it
// as it is, when none is kept (a first start) or `settingsFile` is empty.
bool RestoreWindowPlace(QWidget& window, const QString& settingsFile);

// Keeps the size and place `window` has now in `settingsFile`, unless that
// is empty.
void KeepWindowPlace(const QWidget& window, const QString& settingsFile);
