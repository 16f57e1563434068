// The window with a JSON source set to ask several names at once: the
// setting reaches the run, the window keeps painting and counts the answers,
// and Escape cuts every question in flight short.
#include <gtest/gtest.h>

#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <algorithm>
#include <chrono>

#include "setup/api_key_store.h"
#include "window/form1.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"
#include "tests/window_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(ParallelWindowTest, AsksFourAtOnceKeepsPaintingAndEscapeStopsThemAll) {
  ScopedWorkDir dir;
  StandInJsonService service;
  service.SetDelay(milliseconds(300));
  const QString settingsFile = QString::fromStdString(dir.path() + "/brevantor.conf");
  {
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue("source/kind", "json");
    settings.setValue("source/address", QString::fromStdString(service.Address() +
                                                               "/search.json?q={query}"));
    settings.setValue("source/count", "/search_information/total_results");
    settings.setValue("source/key-header", "X-API-KEY");
    settings.setValue("source/parallel", 4);
  }
  ApiKeyStore keys(std::string{"k"});
  FakeBrowser browser{ShortLimits()};
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile, &keys}, browser);
  form.show();
  std::vector<std::string> captions;
  QTimer probe;
  // Four are answered at 300 ms and four at 600 ms; Escape goes once the
  // eighth line is in (the caption shows the ninth coming), while the last
  // four are in flight: by the run's own progress, not by the clock, so
  // that a busy machine cannot move the answers past the key.
  Clock::time_point escaped;
  bool escapeSent = false;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    captions.push_back(form.windowTitle().toStdString());
    if (!escapeSent && captions.back().rfind("9 of 12", 0) == 0) {
      escapeSent = true;
      escaped = Clock::now();
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
      QTest::keyClick(target, Qt::Key_Escape);
    }
  });
  probe.start(20);
  std::string pasted;
  for (int i = 1; i <= 12; ++i) pasted += "n" + std::to_string(i) + ".example\n";
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText(QString::fromStdString(pasted));
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  probe.stop();

  ASSERT_TRUE(escapeSent) << "the caption never showed the ninth name coming";
  EXPECT_LT(Clock::now() - escaped, milliseconds(400));
  EXPECT_EQ(service.MostInFlight(), 4);
  // The caption moved on as the answers came, while they were in flight.
  EXPECT_NE(std::find(captions.begin(), captions.end(),
                      "5 of 12 - Esc to stop - Google Brevantor"),
            captions.end());
  auto* list = form.findChild<QListView*>("List2");
  ASSERT_EQ(LineCount(list), 12);
  int counted = 0;
  for (int i = 0; i < LineCount(list); ++i) {
    if (LineText(list, i).startsWith("????")) {
      EXPECT_EQ(LineTip(list, i), "not looked up: stopped");
    } else {
      ++counted;
    }
  }
  EXPECT_EQ(counted, 8);
  EXPECT_EQ(form.windowTitle(), "Google Brevantor");

  // F5 asks the four again, four at once, and each answer takes the place of
  // its own name's line, whatever order the answers come in.
  service.SetDelay(milliseconds(0));
  const std::size_t before = service.Requests().size();
  form.LookUpAgain();
  EXPECT_EQ(service.Requests().size(), before + 4);
  ASSERT_EQ(LineCount(list), 12);
  for (int i = 0; i < LineCount(list); ++i) {
    const std::string line = LineText(list, i).toStdString();
    const std::string name = line.substr(line.find("  ") + 2);
    EXPECT_EQ(std::stol(line.substr(0, line.find(' '))),
              StandInEngine::DefaultCount(name))
        << line;
  }
}

}  // namespace
