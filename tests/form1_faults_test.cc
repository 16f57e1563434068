// A run over names whose searches the engine answers badly in every way we
// know of: each such name gets "????" within the download limits, the run
// goes on, later names get their right counts, and nothing is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "app/form1.h"
#include "batch/result_line.h"
#include "tests/engine_faults.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"

namespace {

using Kind = EngineAnswer::Kind;

TEST(EngineFaults, EachBadAnswerIsAFailedLineAndTheRunGoesOn) {
  ScopedWorkDir dir;
  StandInEngine engine;
  const std::vector<EngineFault> faults = EngineFaults(engine.port());
  std::string pasted;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    engine.Answer(faults[i].name, faults[i].answer);
    const std::string good = "good" + std::to_string(i);
    engine.AnswerPage(good, std::to_string(10000 + i));
    pasted += faults[i].name + "\n" + good + "\n";
    expected.push_back(std::to_string(10000 + i) + "  " + good);
  }
  for (const EngineFault& f : faults) expected.push_back("????  " + f.name);
  std::sort(
      expected.begin(), expected.end(),
      [](const std::string& a, const std::string& b) { return ResultLineLess(a, b); });

  FakeBrowser browser(ShortLimits());
  LookupSettings quick;
  quick.backoff = {std::chrono::milliseconds(20)};
  Form1 form(engine.Address(), browser, quick);
  form.show();
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText(QString::fromStdString(pasted));
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  const auto took = std::chrono::steady_clock::now() - start;

  QListWidget* list = form.findChild<QListWidget*>("List2");
  std::vector<std::string> lines;
  std::map<std::string, std::string> why;
  for (int i = 0; i < list->count(); ++i) {
    lines.push_back(list->item(i)->text().toStdString());
    why[lines.back()] = list->item(i)->toolTip().toStdString();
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
  Form1 form(engine.Address(), browser);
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
  EXPECT_EQ(form.findChild<QListWidget*>("List2")->count(), 4);
  EXPECT_TRUE(dir.FileNames().empty());
}

}  // namespace
