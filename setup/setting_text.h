#pragma once

#include <QSettings>
#include <string>

// The text of the setting `key` in the group `settings` has open, as the
// person who wrote the file meant it. QSettings reads an unquoted value with
// a comma as a list, and drops the double quotes of one it takes for its own
// quoting: a hand-written JSON body, a list of pointers or an address with a
// comma would come back changed or empty. A value written as QSettings
// writes one (starting with a double quote) is read by QSettings; any other
// is taken as written, less the blanks around it. Empty when it is not set.
std::string SettingText(QSettings& settings, const QString& key);

// Before `settings` (no group open) writes its file: every value a person
// wrote that QSettings reads otherwise (a JSON body's quotes dropped, a text
// with commas split into a list) is set again as the text it is, so that
// QSettings writes it back quoted, and it still reads as written. Without
// this, saving one setting (the window's place) would rewrite the others
// as QSettings misread them. `lists` names the keys ("source/no-results")
// that are meant as lists, which QSettings reads as meant.
void KeepHandWrittenValues(QSettings& settings, const QStringList& lists);
