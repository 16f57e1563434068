// The window with a store of kept counts on a scratch file and a keyed
// source, the stand-in service: a list run twice asks nothing the second
// time and says so, Ctrl+F5 and the list menu ask again regardless and
// replace the lines in place, a large keyed run asks first, the history
// of a name shows its answers and a chart, and a run of the window and one
// of the shipped program's --batch write the same store at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "setup/api_key_store.h"
#include "setup/store_settings.h"
#include "store/count_store.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_postgres.h"
#include "tests/test_util.h"
#include "tests/window_test_util.h"
#include "window/count_chart.h"
#include "window/count_history_dialog.h"
#include "window/form1.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

// Answers every message box with `yes` (Yes, or the box's one button) and
// keeps what each said.
class QuestionAnswerer {
 public:
  QuestionAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        if (QAbstractButton* button =
                box->button(yes ? QMessageBox::Yes : QMessageBox::No))
          button->click();
        else
          box->accept();
      }
    });
    timer_.start();
  }
  bool yes = true;
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

// The question before a costly run, answered through the window's seam with
// `yes`; each question asked is kept.
struct GoAheadSeam {
  explicit GoAheadSeam(Form1& form) {
    form.AnswerGoAheadWith([this](const std::string& question) {
      texts.push_back(question);
      return yes;
    });
  }
  bool yes = true;
  std::vector<std::string> texts;
};

class StoreWindowTest : public testing::Test {
 protected:
  StoreWindowTest() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue("source/kind", "json");
    settings.setValue("source/address",
                      QString::fromStdString(service_.Address() +
                                             "/search.json?q={query}&api_key={key}"));
    settings.setValue("source/count", "/search_information/total_results");
    service_.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
    form_.KeepCountsAt(StorePath());
    form_.show();
  }
  std::string StorePath() const { return dir_.path() + "/data/brevantor/counts.sqlite"; }
  void Set(const char* key, const QVariant& value) {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue(key, value);
  }
  void Run(const std::string& pasted) {
    form_.findChild<QPlainTextEdit*>("Text1")->setPlainText(
        QString::fromStdString(pasted));
    form_.Command2_Click();  // back to the paste box, the names list emptied
    form_.findChild<QPlainTextEdit*>("Text1")->setPlainText(
        QString::fromStdString(pasted));
    QTest::mouseClick(form_.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  }
  std::vector<std::string> Asked() const {
    std::vector<std::string> asked;
    for (const auto& request : service_.Requests()) asked.push_back(request.name);
    return asked;
  }
  QListView* List2() { return form_.findChild<QListView*>("List2"); }
  static std::string Names(int count, const std::string& prefix = "n") {
    std::string names;
    for (int i = 1; i <= count; ++i) names += prefix + std::to_string(i) + ".example\n";
    return names;
  }

  static constexpr char kKey[] = "k3y-0f-the-wind0w-user";
  ScopedWorkDir dir_;
  StandInJsonService service_;
  FakeBrowser browser_{ShortLimits()};
  QString settingsFile_ =
      QString::fromStdString(dir_.path() + "/config/brevantor/brevantor.conf");
  ApiKeyStore keys_{std::string(kKey)};
  Form1 form_{SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys_}, browser_};
};

TEST_F(StoreWindowTest, TheSameListTwiceAsksOnceAndCtrlF5AsksAgain) {
  QuestionAnswerer answers;
  Run(Names(30));
  ASSERT_EQ(service_.Requests().size(), 30u) << testing::PrintToString(answers.texts);
  EXPECT_EQ(form_.windowTitle().toStdString(), Form1::kCaption);  // nothing was kept
  const std::vector<std::string> first = Lines(List2());

  Run(Names(30));
  EXPECT_EQ(service_.Requests().size(), 30u);  // the second run sent no question
  EXPECT_EQ(Lines(List2()), first);
  EXPECT_EQ(form_.windowTitle().toStdString(),
            std::string("0 asked, 30 kept - ") + Form1::kCaption);
  const QString note = LineTip(List2(), 0);
  EXPECT_THAT(
      note.toStdString(),
      MatchesRegex("counted [-0-9]{10} [:0-9]{5}, kept \\(Ctrl\\+F5 asks again\\)"));
  EXPECT_EQ(LineAt(List2(), 0).data(Qt::AccessibleDescriptionRole).toString(), note);

  QApplication::setActiveWindow(&form_);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ControlModifier);
  EXPECT_EQ(service_.Requests().size(), 60u);  // every line asked again
  EXPECT_EQ(Lines(List2()), first);            // each replaced in place
  EXPECT_EQ(LineTip(List2(), 0), "");
  EXPECT_TRUE(answers.texts.empty());  // 30 is below confirm-above
  std::printf("requests to the stand-in, in order:\n");
  for (std::size_t i = 0; i < service_.Requests().size(); i += 30)
    std::printf("  %zu-%zu: %s ... %s\n", i + 1, i + 30, Asked()[i].c_str(),
                Asked()[i + 29].c_str());
}

TEST_F(StoreWindowTest, TheSelectedLinesAreAskedAgainAndTheHistoryShowsAChart) {
  QuestionAnswerer answers;
  service_.AnswerInTurn("a.example", {JsonAnswer::Count(1200), JsonAnswer::Count(1500),
                                      JsonAnswer::Status(500)});
  Run("a.example\nb.example\nc.example");
  List2()->clearSelection();
  for (int i = 0; i < LineCount(List2()); ++i)
    if (LineText(List2(), i).endsWith("a.example")) {
      SelectLine(List2(), i);
      List2()->selectionModel()->setCurrentIndex(LineAt(List2(), i),
                                                 QItemSelectionModel::Current);
    }
  form_.findChild<QAction*>("askAgainSelected")->trigger();
  form_.findChild<QAction*>("askAgainSelected")->trigger();
  EXPECT_THAT(Asked(), ElementsAre("a.example", "b.example", "c.example", "a.example",
                                   "a.example"));
  EXPECT_EQ(LineCount(List2()), 3);

  // The history of the current line: newest first, the failure with its
  // reason, a chart of the two counts.
  CountHistoryDialog* shown = nullptr;
  std::vector<std::string> rows;
  std::vector<bool> alignedRight;  // the count column's, row by row
  QTimer::singleShot(50, [&] {
    shown = dynamic_cast<CountHistoryDialog*>(QApplication::activeModalWidget());
    if (!shown) return;
    for (int r = 0; r < shown->table()->rowCount(); ++r) {
      const QTableWidgetItem* count = shown->table()->item(r, 1);
      rows.push_back(count->text().toStdString() + " " +
                     shown->table()->item(r, 2)->text().toStdString());
      alignedRight.push_back((count->textAlignment() & Qt::AlignRight) != 0);
    }
    EXPECT_NE(shown->chart(), nullptr);
    if (shown->chart()) {
      EXPECT_EQ(shown->chart()->points().size(), 2u);
    }
    shown->grab().save(QString::fromStdString(dir_.path() + "/history.png"));
    shown->reject();
  });
  form_.findChild<QAction*>("countHistory")->trigger();
  ASSERT_NE(shown, nullptr);
  // Counts read as the chart's do, grouped and lined up on their last digit.
  EXPECT_THAT(rows, ElementsAre("the service answered: \u201cstatus 500\u201d 127.0.0.1",
                                "1,500 127.0.0.1", "1,200 127.0.0.1"));
  EXPECT_THAT(alignedRight, ElementsAre(false, true, true));
  if (const char* keep = std::getenv("BREVANTOR_KEEP_SCREENSHOT"))
    std::filesystem::copy_file(dir_.path() + "/history.png", keep,
                               std::filesystem::copy_options::overwrite_existing);
}

// A source with a price says what a run costs before it spends, and the
// history says what the source cost this month, from the store.
TEST_F(StoreWindowTest, APricedSourceSaysTheCostFirstAndTheMonthsSpendInTheHistory) {
  Set("store/confirm-above", 2);
  Set("source/price", "600.00 USD");  // 0.60 a question
  GoAheadSeam answers(form_);
  Run(Names(3));
  ASSERT_THAT(answers.texts,
              ElementsAre("This run asks 127.0.0.1 3 questions, about $1.80 (0 names "
                          "have kept counts). Go on?"));
  ASSERT_EQ(service_.Requests().size(), 3u);
  List2()->selectionModel()->setCurrentIndex(LineAt(List2(), 0),
                                             QItemSelectionModel::ClearAndSelect);
  std::string spend = "(no history shown)";
  QTimer::singleShot(50, [&] {
    auto* shown = dynamic_cast<CountHistoryDialog*>(QApplication::activeModalWidget());
    if (!shown) return;
    auto* label = shown->findChild<QLabel*>("monthSpend");
    spend = label ? label->text().toStdString() : "(no label)";
    shown->reject();
  });
  form_.findChild<QAction*>("countHistory")->trigger();
  EXPECT_EQ(spend, "this month: 3 questions, about $1.80");
}

// The count axis starts at 0, so that 1,200 to 1,500 looks the rise it is;
// the time axis tells its two ends apart however close they are.
TEST(CountChartTest, CountsRiseFromZeroAndTheTimeAxisTellsItsEndsApart) {
  const auto at = [](int day, int hour, int minute, int second) {
    return std::chrono::sys_seconds(std::chrono::seconds(
        QDateTime(QDate(2024, 5, day), QTime(hour, minute, second)).toSecsSinceEpoch()));
  };
  const struct {
    const char* label;
    std::chrono::sys_seconds first, last;
    const char* firstText;
    const char* lastText;
  } cases[] = {
      {"days apart", at(2, 9, 5, 0), at(9, 14, 30, 0), "2024-05-02", "2024-05-09"},
      {"one day", at(2, 9, 5, 0), at(2, 14, 30, 0), "2024-05-02 09:05", "14:30"},
      {"one minute", at(2, 9, 5, 7), at(2, 9, 5, 41), "2024-05-02 09:05:07", "09:05:41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CountChart chart({{c.last, 1500}, {c.first, 1200}});
    const CountChart::Labels labels = chart.labels();
    EXPECT_EQ(labels.bottom, "0");
    EXPECT_EQ(labels.top, "1,500");
    EXPECT_EQ(labels.first, c.firstText);
    EXPECT_EQ(labels.last, c.lastText);
    EXPECT_DOUBLE_EQ(chart.Level(1200), 0.8);
    EXPECT_DOUBLE_EQ(chart.Level(1500), 1.0);
  }
}

TEST_F(StoreWindowTest, ADoubleClickViewKeepsItsAnswer) {
  QuestionAnswerer answers;
  service_.AnswerInTurn("a.example", {JsonAnswer::Count(10), JsonAnswer::Count(11)});
  Run("a.example");
  List2()->selectionModel()->setCurrentIndex(LineAt(List2(), 0),
                                             QItemSelectionModel::SelectCurrent);
  SelectLine(List2(), 0);
  form_.List2_DblClick();
  ASSERT_EQ(service_.Requests().size(), 2u);
  CountStore store(StorePath(), {});
  const std::vector<StoredAnswer> history = store.History("a.example");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].count, "11");
  // The next run uses the view's count.
  Run("a.example");
  EXPECT_EQ(service_.Requests().size(), 2u);
  EXPECT_EQ(Lines(List2()), std::vector<std::string>{"0011  a.example"});
}

TEST_F(StoreWindowTest, ALargeKeyedRunAsksFirstAndThePageSourceNever) {
  Set("store/confirm-above", 5);
  MessageCatcher others;  // the page source's refused engine says so
  GoAheadSeam answers(form_);
  answers.yes = false;
  Run(Names(3));  // three questions: no need to ask
  EXPECT_TRUE(answers.texts.empty());
  Run(Names(9));
  ASSERT_THAT(answers.texts,
              ElementsAre("This run asks 127.0.0.1 6 questions (3 names have "
                          "kept counts). Go on?"));
  EXPECT_EQ(service_.Requests().size(), 3u);  // declined: nothing asked
  // The paste is still there to be mended; once a run goes ahead its names
  // are the run's, and the covered box lets its text go.
  auto* pasteBox = form_.findChild<QPlainTextEdit*>("Text1");
  EXPECT_EQ(pasteBox->toPlainText().toStdString(), Names(9));
  EXPECT_TRUE(pasteBox->isVisibleTo(&form_));
  answers.yes = true;
  Run(Names(9));
  EXPECT_EQ(answers.texts.size(), 2u);
  EXPECT_EQ(service_.Requests().size(), 9u);
  EXPECT_EQ(LineCount(List2()), 9);
  EXPECT_EQ(pasteBox->document()->blockCount(), 1);
  EXPECT_TRUE(pasteBox->toPlainText().isEmpty());

  // The page source is free: it never asks.
  Set("source/kind", "page");
  answers.texts.clear();
  Run(Names(12));
  EXPECT_THAT(answers.texts, testing::IsEmpty());
}

TEST_F(StoreWindowTest, TheQuestionSaysTheSearchesLeftAndTheAccountIsAskedOnceARun) {
  Set("store/confirm-above", 5);
  Set("source/account",
      QString::fromStdString(service_.Address() + "/account.json?api_key={key}"));
  Set("source/left", "/total_searches_left");
  service_.SetAccount(StandInJsonService::AccountBody(958, 0));
  MessageCatcher others;  // none is expected: it would say why
  GoAheadSeam answers(form_);
  struct Case {
    std::string prefix;
    int names;
    std::optional<JsonAnswer> account;  // none: the figure above
    std::vector<std::string> questions;
  };
  const std::vector<Case> cases = {
      {"a",
       9,
       std::nullopt,
       {"This run asks 127.0.0.1 9 questions (0 names have kept counts); your account "
        "has 958 searches left. Go on?"}},
      // No question to show: the account is asked once all the same, for
      // the run's pace.
      {"b", 3, std::nullopt, {}},
      // An account that fails leaves the question as it was, and the run
      // goes on.
      {"c",
       7,
       JsonAnswer::Status(500),
       {"This run asks 127.0.0.1 7 questions (0 names have kept counts). Go on?"}},
  };
  std::size_t searches = 0;
  int accountRequests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    if (c.account) service_.SetAccountAnswer(*c.account);
    answers.texts.clear();
    Run(Names(c.names, c.prefix));
    EXPECT_EQ(answers.texts, c.questions);
    searches += static_cast<std::size_t>(c.names);
    EXPECT_EQ(service_.Requests().size(), searches);
    EXPECT_EQ(service_.AccountRequests(), ++accountRequests);
    EXPECT_EQ(LineCount(List2()), c.names);
  }

  // Asking the listed names again is a run of its own, with the same question.
  service_.SetAccount(StandInJsonService::AccountBody(951, 0));
  answers.texts.clear();
  QApplication::setActiveWindow(&form_);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ControlModifier);
  // Ctrl+F5 asks every line again, whatever it holds: no line's kept count
  // is counted, and the question says so.
  EXPECT_THAT(answers.texts,
              ElementsAre("This run asks 127.0.0.1 7 questions (every line is asked again, "
                          "whatever it holds); your account has 951 searches left. Go on?"));
  EXPECT_EQ(service_.Requests().size(), searches + 7);
  EXPECT_EQ(service_.AccountRequests(), accountRequests + 1);
  EXPECT_THAT(others.texts(), testing::IsEmpty());
}

TEST_F(StoreWindowTest, StoreOffKeepsNothingAndMakesNoFile) {
  Set("store/enabled", "false");
  QuestionAnswerer answers;
  Run(Names(3));
  Run(Names(3));
  EXPECT_EQ(service_.Requests().size(), 6u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/data"));
  Set("store/enabled", "maybe");
  Run(Names(3));
  EXPECT_EQ(service_.Requests().size(), 6u);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_THAT(answers.texts[0], HasSubstr("enabled \"maybe\""));
}

// Two computers of a team, each with its own file, name one server in a
// [store] written by hand: the second's run of the same list asks nothing,
// and shows the first's counts as kept. With the server gone the run goes
// on, and the window says once why counts are not shared.
TEST_F(StoreWindowTest, TheSecondComputerOfATeamAsksNothing) {
  if (!TestPostgres::Available()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
  TestPostgres server;
  ScopedEnvironment environment;
  environment.Set("PGPASSWORD", TestPostgres::kPassword);
  environment.Set("PGPASSFILE", dir_.path() + "/no-pgpass");
  {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.sync();
  }
  std::ofstream(settingsFile_.toStdString(), std::ios::app)
      << "\n[store]\nserver = " << server.Url("sslmode=disable") << "\nname = ana@laptop\n";
  QuestionAnswerer answers;
  Run(Names(5));
  ASSERT_EQ(service_.Requests().size(), 5u) << testing::PrintToString(answers.texts);
  const std::vector<std::string> first = Lines(List2());

  form_.KeepCountsAt(dir_.path() + "/other-computer/counts.sqlite");
  Run(Names(5));
  EXPECT_EQ(service_.Requests().size(), 5u);
  EXPECT_EQ(Lines(List2()), first);
  EXPECT_EQ(form_.windowTitle().toStdString(),
            std::string("0 asked, 5 kept (5 from the team) - ") + Form1::kCaption);
  EXPECT_THAT(LineTip(List2(), 0).toStdString(),
              MatchesRegex("counted [-0-9]{10} [:0-9]{5} by ana@laptop, kept \\(Ctrl\\+F5 "
                           "asks again\\)"));
  EXPECT_TRUE(answers.texts.empty()) << testing::PrintToString(answers.texts);

  server.Stop();
  form_.KeepCountsAt(dir_.path() + "/third-computer/counts.sqlite");
  Run(Names(5));
  EXPECT_EQ(service_.Requests().size(), 10u);
  EXPECT_EQ(Lines(List2()), first);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_THAT(answers.texts[0], HasSubstr("Counts are not shared: cannot connect to 127.0.0.1:" +
                                          std::to_string(server.port()) + "/counts"));
}

// The window runs a list while `brevantor --batch`, another process, runs
// another list against the same store, both asking the one stand-in
// service: every answer of both is kept, and neither says "locked" or that
// counts are not kept.
TEST_F(StoreWindowTest, TheWindowAndABatchRunWriteTheStoreAtOnce) {
#ifndef BREVANTOR_PROGRAM
  GTEST_SKIP() << "built without the program";
#else
  constexpr int kWindowNames = 200, kBatchNames = 200;
  Set("store/confirm-above", 0);
  // Each answer takes a little while, so that the two runs last long enough
  // to overlap from end to end.
  service_.SetDelay(std::chrono::milliseconds(3));
  std::string windowNames, batchNames;
  for (int i = 1; i <= kWindowNames; ++i)
    windowNames += "w" + std::to_string(i) + ".example\n";
  for (int i = 1; i <= kBatchNames; ++i)
    batchNames += "b" + std::to_string(i) + ".example\n";
  const std::string home = dir_.path() + "/home", runtime = dir_.path() + "/runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  std::ofstream(home + "/list.txt") << batchNames;

  // The program as a user's script starts it: the same settings and store
  // as the window, the key in the environment, no display, no proxy.
  QProcess batch;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY", "https_proxy",
        "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    environment.remove(name);
  environment.insert("HOME", QString::fromStdString(home));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.path() + "/config"));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(dir_.path() + "/data"));
  environment.insert("XDG_CACHE_HOME", QString::fromStdString(dir_.path() + "/cache"));
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  environment.insert("BREVANTOR_API_KEY", kKey);
  batch.setProcessEnvironment(environment);
  batch.setWorkingDirectory(QString::fromStdString(home));

  MessageCatcher messages;
  const auto start = std::chrono::steady_clock::now();
  batch.start(BREVANTOR_PROGRAM, {"--batch", "list.txt"});
  ASSERT_TRUE(batch.waitForStarted(10000)) << batch.errorString().toStdString();
  // The window starts once the other run is under way: its store is open
  // and its answers are coming.
  const auto batchAsked = [this] {
    for (const auto& request : service_.Requests())
      if (request.name.starts_with("b")) return true;
    return false;
  };
  for (int waited = 0; waited < 10000 && !batchAsked(); waited += 10) QTest::qWait(10);
  ASSERT_TRUE(batchAsked()) << batch.readAllStandardError().toStdString();
  Run(windowNames);
  // It may have ended during the window's run already.
  if (batch.state() != QProcess::NotRunning) {
    ASSERT_TRUE(batch.waitForFinished(60000));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string batchSaid = batch.readAllStandardError().toStdString();
  const QByteArray batchLines = batch.readAllStandardOutput();

  EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(batch.exitCode(), 0) << batchSaid;
  EXPECT_EQ(batchLines.count('\n'), kBatchNames);
  EXPECT_EQ(batchSaid, "");
  EXPECT_EQ(LineCount(List2()), kWindowNames);
  EXPECT_TRUE(messages.texts().empty()) << testing::PrintToString(messages.texts());
  std::vector<std::string> shown = {form_.windowTitle().toStdString()};
  for (int i = 0; i < LineCount(List2()); ++i)
    shown.push_back(LineTip(List2(), i).toStdString());
  for (std::string text : shown) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_THAT(text, testing::Not(HasSubstr("locked")));
  }

  // The two runs did overlap: the other program's questions came while the
  // window's were being asked.
  const std::vector<StandInJsonService::Request> requests = service_.Requests();
  std::optional<std::chrono::steady_clock::time_point> windowFirst, windowLast;
  for (const auto& request : requests)
    if (request.name.starts_with("w")) {
      if (!windowFirst) windowFirst = request.at;
      windowLast = request.at;
    }
  ASSERT_TRUE(windowFirst);
  int batchDuring = 0;
  for (const auto& request : requests)
    batchDuring += request.name.starts_with("b") && request.at > *windowFirst &&
                   request.at < *windowLast;
  EXPECT_GT(batchDuring, 0);

  // Every answer of both runs is in the store, once.
  CountStore store(StorePath(), [](const std::string& m) { ADD_FAILURE() << m; });
  int found = 0;
  for (const char* prefix : {"w", "b"})
    for (int i = 1; i <= (*prefix == 'w' ? kWindowNames : kBatchNames); ++i)
      found += store.History(prefix + std::to_string(i) + ".example").size() == 1;
  EXPECT_EQ(found, kWindowNames + kBatchNames);
  std::printf(
      "the window and --batch: %d + %d answers written at once (%d of the batch's asked "
      "during the window's run), %d found, %lld ms\n",
      kWindowNames, kBatchNames, batchDuring, found,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
#endif
}

TEST(StoreSettingsTest, ReadsTheGroupAndNamesABadSetting) {
  ScopedWorkDir dir;
  const QString file = QString::fromStdString(dir.path() + "/brevantor.conf");
  struct Case {
    std::vector<std::pair<const char*, const char*>> values;
    std::optional<StoreSettings> read;  // none: a problem naming `names`
    const char* names;
  };
  const Case cases[] = {
      {{}, StoreSettings{true, 7, 100}, ""},
      {{{"enabled", "false"}, {"keep-days", "0"}, {"confirm-above", "0"}},
       StoreSettings{false, 0, 0},
       ""},
      {{{"enabled", "True"}, {"keep-days", " 30 "}}, StoreSettings{true, 30, 100}, ""},
      {{{"enabled", "yes"}}, std::nullopt, "enabled \"yes\""},
      {{{"keep-days", "-1"}}, std::nullopt, "keep-days \"-1\""},
      {{{"confirm-above", "many"}}, std::nullopt, "confirm-above \"many\""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file.toStdString());
    QSettings settings(file, QSettings::IniFormat);
    for (const auto& [key, value] : c.values)
      settings.setValue(QString("store/") + key, value);
    std::string problem;
    const std::optional<StoreSettings> read = ReadStoreSettings(settings, &problem);
    ASSERT_EQ(read.has_value(), c.read.has_value()) << problem;
    if (read) {
      EXPECT_EQ(read->enabled, c.read->enabled);
      EXPECT_EQ(read->keepDays, c.read->keepDays);
      EXPECT_EQ(read->confirmAbove, c.read->confirmAbove);
    } else {
      EXPECT_NE(problem.find(c.names), std::string::npos) << problem;
    }
  }
}

}  // namespace
