// A run over names whose searches the engine answers badly in every way we
// know of: each such name gets "????" within the download limits, the run
// goes on, later names get their right counts, and nothing is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "window/form1.h"
#include "results/result_line.h"
#include "lookup/search_address.h"
#include "tests/engine_faults.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"
#include "tests/window_test_util.h"

namespace {

using Kind = EngineAnswer::Kind;

TEST(EngineFaults, EachBadAnswerIsAFailedLineAndTheRunGoesOn) {
  ScopedWorkDir dir;
  StandInEngine engine;
  const std::vector<EngineFault> faults = EngineFaults(engine.port());
  std::string pasted;
  std::vector<SortableResultLine> sorted;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    engine.Answer(faults[i].name, faults[i].answer);
    const std::string good = "good" + std::to_string(i);
    engine.AnswerPage(good, std::to_string(10000 + i));
    pasted += faults[i].name + "\n" + good + "\n";
    sorted.emplace_back(std::to_string(10000 + i), good);
  }
  for (const EngineFault& f : faults) sorted.emplace_back(kFailedCount, f.name);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> expected;
  for (const SortableResultLine& line : sorted) expected.push_back(line.line());

  FakeBrowser browser(ShortLimits());
  LookupSettings quick;
  quick.backoff = {std::chrono::milliseconds(20)};
  Form1 form(SourceSetup{engine.Address()}, browser, quick);
  form.show();
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText(QString::fromStdString(pasted));
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  const auto took = std::chrono::steady_clock::now() - start;

  QListView* list = form.findChild<QListView*>("List2");
  std::vector<std::string> lines;
  std::map<std::string, std::string> why;
  for (int i = 0; i < LineCount(list); ++i) {
    lines.push_back(LineText(list, i).toStdString());
    why[lines.back()] = LineTip(list, i).toStdString();
  }
  EXPECT_EQ(lines, expected);
  for (const EngineFault& f : faults)
    EXPECT_THAT(why["????  " + f.name], testing::HasSubstr(f.why)) << f.name;
  // Three slow faults of about a second or two each, the rest at once.
  EXPECT_LT(took, std::chrono::seconds(15));
  EXPECT_TRUE(dir.FileNames().empty());
}

}  // namespace

namespace {

TEST(WindowInput, TenMegabytePasteGivesItsNamesAndNothingElse) {
  ScopedWorkDir dir;
  StandInEngine engine;
  FakeBrowser browser;
  Form1 form(SourceSetup{engine.Address()}, browser);
  form.show();
  std::string filler;
  for (int i = 0; i < 3500; ++i) filler += std::string(1000, ' ') + "\n";
  const std::string pasted = "1. a.example\n" + filler +
                             "b\xc3\xbc"
                             "cher.de, x&y.example\n" +
                             filler + "12. 01/14/03 - c.example (PR 3)" + filler;
  ASSERT_GT(pasted.size(), 10u << 20);
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText(QString::fromStdString(pasted));
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  const std::vector<std::string> names = {"a.example",
                                          "b\xc3\xbc"
                                          "cher.de",
                                          "x&y.example", "c.example"};
  EXPECT_EQ(engine.Requests(), names);
  EXPECT_EQ(form.findChild<QListView*>("List1")->model()->rowCount(), 4);
  EXPECT_EQ(LineCount(form.findChild<QListView*>("List2")), 4);
  EXPECT_TRUE(dir.FileNames().empty());
}

}  // namespace

namespace {

// Messages that name what failed: the proxy in the way, the address the
// browser could not be given.
class HonestMessageTest : public testing::Test {
 protected:
  void Run(Form1& form, const QString& pasted) {
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText(pasted);
    QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  ScopedEnvironment env_;
};

TEST_F(HonestMessageTest, AProxyThatIsDownIsNamedAndStopsTheRun) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
  env_.UnsetProxies();
  env_.Set("http_proxy", proxy);
  FakeBrowser browser(ShortLimits());
  // An engine elsewhere: this computer's own never goes through a proxy.
  Form1 form(SourceSetup{"http://engine.invalid"}, browser);
  form.show();
  MessageCatcher messages;
  Run(form, "a.example\nb.example\nc.example\nd.example");
  auto* list = form.findChild<QListView*>("List2");
  ASSERT_EQ(LineCount(list), 4);
  EXPECT_THAT(LineTip(list, 0).toStdString(),
              testing::AllOf(testing::HasSubstr("proxy"), testing::HasSubstr(proxy)));
  EXPECT_THAT(LineTip(list, 0).toStdString(),
              testing::Not(testing::HasSubstr("engine refused")));
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0], testing::HasSubstr(proxy));
  EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(HonestMessageTest, ABrowserThatCannotBeOpenedIsSaidWithTheAddress) {
  // An opener that starts and then fails, as xdg-open does with no browser
  // installed; then none at all.
  WriteWholeFile("xdg-open", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions("xdg-open", std::filesystem::perms::owner_all);
  env_.Set("PATH", dir_.path() + ":/usr/bin:/bin");
  SystemWebOperations web(ShortLimits());
  Form1 form(SourceSetup{engine_.Address()}, web);
  form.show();
  MessageCatcher messages;
  QTest::mouseClick(form.findChild<QPushButton*>("Command3"), Qt::LeftButton);
  for (int i = 0; i < 100 && messages.texts().empty(); ++i) QTest::qWait(20);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(
      messages.texts()[0],
      testing::StartsWith("Cannot open http://www.expireddomains.net/ in the browser"));
  env_.Set("PATH", "/nonexistent");
  QTest::mouseClick(form.findChild<QPushButton*>("Command3"), Qt::LeftButton);
  ASSERT_EQ(messages.texts().size(), 2u);
  EXPECT_THAT(messages.texts()[1], testing::HasSubstr("xdg-open"));
  EXPECT_THAT(
      messages.texts()[1],
      testing::StartsWith("Cannot open http://www.expireddomains.net/ in the browser"));
}

// A double-click view whose browser cannot be started names the address,
// and the engine is still asked for the count.
TEST_F(HonestMessageTest, AViewThatCannotStartTheBrowserIsSaidAndStillCounts) {
  env_.Set("PATH", "/nonexistent");
  engine_.AnswerPage("a.example", "7");
  SystemWebOperations web(ShortLimits());
  Form1 form(SourceSetup{engine_.Address()}, web);
  form.show();
  MessageCatcher messages;
  Run(form, "a.example");
  ASSERT_TRUE(messages.texts().empty());
  auto* list = form.findChild<QListView*>("List2");
  ASSERT_EQ(LineCount(list), 1);
  list->selectionModel()->setCurrentIndex(LineAt(list, 0),
                                          QItemSelectionModel::ClearAndSelect);
  form.List2_DblClick();
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0],
              testing::StartsWith("Cannot open " +
                                  SearchAddress(engine_.Address(), "a.example") +
                                  " in the browser"));
  EXPECT_THAT(messages.texts()[0], testing::HasSubstr("xdg-open"));
  EXPECT_EQ(engine_.Requests().size(), 2u);
}

}  // namespace
