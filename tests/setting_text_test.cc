// Settings a person writes by hand into the settings file, read as meant.
#include "setup/setting_text.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <fstream>

#include "setup/source_settings.h"
#include "tests/test_util.h"

namespace {

// A hand-written [source], as the README shows each setting: commas in a
// list of pointers, in a JSON body and in an address, and the body's double
// quotes, which QSettings on its own reads as its quoting and drops.
TEST(SettingText, HandWrittenValuesAreReadAsWritten) {
  ScopedWorkDir dir;
  const std::string path = dir.path() + "/brevantor.conf";
  std::ofstream(path) << "[source]\n"
                         "kind=json\n"
                         "address=https://api.example/search?q={query}&fields=a,b&key={key}\n"
                         "count=/tasks/0/result/0/se_results_count\n"
                         "method=POST\n"
                         "body=[{\"keyword\":\"{query}\", \"location_code\":2840}]\n"
                         "message = /tasks/0/status_message,/status_message \n";
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  std::string problem;
  const std::optional<SourceChoice> choice = ReadSourceChoice(settings, &problem);
  ASSERT_TRUE(choice) << problem;
  EXPECT_EQ(choice->json.address, "https://api.example/search?q={query}&fields=a,b&key={key}");
  EXPECT_EQ(choice->json.body, "[{\"keyword\":\"{query}\", \"location_code\":2840}]");
  EXPECT_EQ(choice->json.messagePointers,
            (std::vector<std::string>{"/tasks/0/status_message", "/status_message"}));
}

// What the program writes itself is read back the same.
TEST(SettingText, WhatQSettingsWroteIsReadAsItWasSet) {
  ScopedWorkDir dir;
  const QString path = QString::fromStdString(dir.path() + "/brevantor.conf");
  const QString body = "[{\"keyword\":\"{query}\", \"note\":\"a \\\\ b, c\"}]";
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("source/body", body);
    settings.setValue("source/plain", "no commas here");
  }
  QSettings settings(path, QSettings::IniFormat);
  settings.beginGroup("source");
  EXPECT_EQ(SettingText(settings, "body"), body.toStdString());
  EXPECT_EQ(SettingText(settings, "plain"), "no commas here");
  EXPECT_EQ(SettingText(settings, "missing"), "");
}

}  // namespace
