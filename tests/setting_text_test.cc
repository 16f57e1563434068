// Settings a person writes by hand into the settings file, read as meant.
#include "setup/setting_text.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <fstream>

#include "setup/source_settings.h"
#include "setup/store_settings.h"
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

// Saving one setting rewrites the whole file: a hand-written queue's task,
// a JSON body, a list of pointers and a list of texts read the same after
// another setting is saved, and after the source is saved again.
TEST(SettingText, HandWrittenValuesSurviveTheFileBeingWrittenAgain) {
  ScopedWorkDir dir;
  const std::string path = dir.path() + "/brevantor.conf";
  std::ofstream(path)
      << "[source]\n"
         "kind=queued\n"
         "address=https://api.example/v3/task_post\n"
         "count=/tasks/0/result/0/se_results_count\n"
         "auth=basic\n"
         "login=me@example.org\n"
         "message=/tasks/0/status_message, /status_message\n"
         "no-results=found nothing, no results\n"
         "post=https://api.example/v3/task_post\n"
         "post-task={\"keyword\":{query},\"language_code\":\"en\",\"tag\":{tag}}\n"
         "ready=https://api.example/v3/tasks_ready\n"
         "get=https://api.example/v3/task_get/{id}\n"
         "[store]\n"
         "name=ana, the buyer\n";
  const QString file = QString::fromStdString(path);
  const auto read = [&] {
    QSettings settings(file, QSettings::IniFormat);
    std::string problem;
    std::optional<SourceChoice> choice = ReadSourceChoice(settings, &problem);
    EXPECT_TRUE(choice) << problem;
    std::optional<StoreSettings> store = ReadStoreSettings(settings, &problem);
    EXPECT_TRUE(store) << problem;
    return std::pair{choice.value_or(SourceChoice{}), store.value_or(StoreSettings{})};
  };
  const auto [before, storeBefore] = read();
  ASSERT_TRUE(before.json.queue);
  EXPECT_EQ(before.json.queue->postTask,
            "{\"keyword\":{query},\"language_code\":\"en\",\"tag\":{tag}}");
  EXPECT_EQ(storeBefore.name, "ana, the buyer");
  {
    // As the window keeps its place.
    QSettings settings(file, QSettings::IniFormat);
    KeepHandWrittenValues(settings, kListSettings);
    settings.setValue("window/geometry", QByteArray("\x01\x02,\"", 4));
  }
  const auto [after, storeAfter] = read();
  EXPECT_EQ(after.json, before.json);
  EXPECT_EQ(after.json.noResults.words,
            (std::vector<std::string>{"found nothing", "no results"}));
  EXPECT_EQ(storeAfter.name, "ana, the buyer");
  {
    QSettings settings(file, QSettings::IniFormat);
    WriteSourceChoice(settings, after);
  }
  EXPECT_EQ(read().first.json, before.json);
}

// A price, a balance pointer and a sign of nothing found, as a person
// writes them for a service billed per question; a price written any other
// way is refused with a sentence that names it.
TEST(SettingText, AHandWrittenPriceIsReadAndAnUnusableOneIsNamed) {
  ScopedWorkDir dir;
  const std::string path = dir.path() + "/brevantor.conf";
  const auto write = [&](const std::string& price) {
    std::ofstream(path, std::ios::trunc)
        << "[source]\n"
           "kind=json\n"
           "address=https://api.example/v3/live?key={key}&q={query}\n"
           "count=/tasks/0/result/0/se_results_count\n"
           "empty=/tasks/0/status_code=40102\n"
           "account=https://api.example/v3/appendix/user_data?key={key}\n"
           "balance = /tasks/0/result/0/money/balance\n"
           "price="
        << price << "\n";
  };
  write("0.575 EUR");
  {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    std::string problem;
    const std::optional<SourceChoice> choice = ReadSourceChoice(settings, &problem);
    ASSERT_TRUE(choice) << problem;
    EXPECT_EQ(choice->json.price, (Price{5750, "EUR"}));
    EXPECT_EQ(choice->json.balancePointer, "/tasks/0/result/0/money/balance");
    EXPECT_EQ(choice->json.noResults.pointer, "/tasks/0/status_code");
    EXPECT_EQ(choice->json.noResults.value, "40102");
    // Written back by the program, and read again the same.
    WriteSourceChoice(settings, *choice);
  }
  EXPECT_NE(ReadWholeFile(path).find("price=0.575 EUR\n"), std::string::npos);
  {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    std::string problem;
    const std::optional<SourceChoice> again = ReadSourceChoice(settings, &problem);
    ASSERT_TRUE(again) << problem;
    EXPECT_EQ(again->json.price, (Price{5750, "EUR"}));
    EXPECT_EQ(again->json.balancePointer, "/tasks/0/result/0/money/balance");
  }
  for (const std::string bad : {"2,00 USD", "$2.00", "2.00", "two dollars"}) {
    write(bad);
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    const SourceSettingsRead read = ReadSourceSettings(settings);
    ASSERT_TRUE(read.problem) << bad;
    EXPECT_EQ(read.problem->setting, "price");
    EXPECT_EQ(read.problem->sentence,
              "The count source's price \"" + bad +
                  "\" is not money per 1,000 questions and a currency, written as "
                  "2.00 USD.");
  }
}

// A hand-written [store] for a team: a connection string with '?', '&',
// '=' and a list of hosts with a comma, and a label with double quotes and
// a comma, as a person writes them; beside them the settings that were
// there before, and a store that names no server shares nothing.
TEST(SettingText, AHandWrittenTeamServerAndLabelAreReadAsWritten) {
  ScopedWorkDir dir;
  const std::string path = dir.path() + "/brevantor.conf";
  struct Case {
    std::string lines;
    std::string server;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"server=postgresql://ana@db1.example:5432,db2.example:5433/counts?sslmode=verify-full"
       "&sslrootcert=/home/ana/team ca.pem&target_session_attrs=any\n"
       "name=Ana \"the buyer\", laptop\n",
       "postgresql://ana@db1.example:5432,db2.example:5433/counts?sslmode=verify-full"
       "&sslrootcert=/home/ana/team ca.pem&target_session_attrs=any",
       "Ana \"the buyer\", laptop"},
      {"server = service=team connect_timeout=5 \nname = ben@desk\n",
       "service=team connect_timeout=5", "ben@desk"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::trunc) << "[store]\nkeep-days=3\n" << c.lines
                                         << "confirm-above=5\n";
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    std::string problem;
    const std::optional<StoreSettings> store = ReadStoreSettings(settings, &problem);
    ASSERT_TRUE(store) << problem;
    EXPECT_EQ(store->server, c.server);
    EXPECT_EQ(store->name, c.name);
    EXPECT_EQ(store->keepDays, 3);
    EXPECT_EQ(store->confirmAbove, 5);
  }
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
