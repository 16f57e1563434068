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
