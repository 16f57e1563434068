// The window with a keyed JSON count source: settings written by the test or
// through the Count source dialog, the key kept out of everything the
// program writes or shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "setup/api_key_store.h"
#include "window/count_source_dialog.h"
#include "window/form1.h"
#include "lookup/search_address.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"
#include "tests/window_test_util.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

constexpr char kKey[] = "k3y-only-the-user-knows";

// Every file below `folder` that holds `needle`.
std::vector<std::string> FilesHolding(const std::string& folder,
                                      const std::string& needle) {
  std::vector<std::string> found;
  // The iterator throws when the folder does not exist, so a wrong path fails the test instead of
  // giving an empty result that would pass as "key not found".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() &&
        ReadWholeFile(entry.path()).find(needle) != std::string::npos)
      found.push_back(entry.path());
  return found;
}

// gtest builds a new fixture for each test, so the exact request counts below start from an empty
// log. The settings path lies under dir_, which lets one scan of dir_ cover the settings file too.
class JsonWindowTest : public testing::Test {
 protected:
  // Only the path is made here, not the file: a test that never calls WriteSettings runs with
  // nothing saved.
  JsonWindowTest() {
    settingsFile_ =
        QString::fromStdString(dir_.path() + "/config/brevantor/brevantor.conf");
  }
  void WriteSettings(const std::string& address) {
    // The QSettings object must go out of scope before a window reads the file, since its
    // destructor writes pending values to disk.
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue("source/kind", "json");
    settings.setValue("source/address", QString::fromStdString(address));
    settings.setValue("source/count", "/search_information/total_results");
  }
  std::string JsonAddress() {
    return service_.Address() + "/search.json?engine=google&q={query}&api_key={key}";
  }
  void Run(Form1& form, const QString& pasted) {
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText(pasted);
    // The click is delivered directly and blocks until its handler returns, including any message
    // box or dialog opened on the way. A test that expects one needs something to close it.
    QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  }
  QListView* List2(Form1& form) { return form.findChild<QListView*>("List2"); }
  // Runs `pasted`, choosing Count source… in each message that offers it
  // (OK in one that does not) and closing the dialog it opens. What opened,
  // in turn: a message as "TEXT | OK default: 1 | Count source…" (its
  // button, or "no button"), the dialog as "dialog, busy: 0".
  std::vector<std::string> RunChoosingCountSource(Form1& form, const QString& pasted) {
    std::vector<std::string> seen;
    QTimer watch;
    // Run blocks while a box or dialog is open, so the answers come from this timer, which still
    // fires inside the modal event loop. With nothing modal open both casts give null and the tick
    // does nothing.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        auto* choice = box->findChild<QPushButton*>("countSourceButton");
        // Recorded before the click, because the click closes the box. The comparison prints as 1
        // when OK is the default button and 0 otherwise.
        seen.push_back(box->text().toStdString() + " | OK default: " +
                       std::to_string(box->defaultButton() == box->button(QMessageBox::Ok)) +
                       " | " + (choice ? choice->text().toStdString() : "no button"));
        // Falling back to OK matters: a box left open would keep Run from ever returning.
        QTest::mouseClick(choice ? choice : box->button(QMessageBox::Ok), Qt::LeftButton);
      } else if (auto* dialog = qobject_cast<CountSourceDialog*>(modal)) {
        // Read at the moment the dialog is up, so "busy: 0" shows that the run had ended before
        // the dialog opened.
        seen.push_back("dialog, busy: " + std::to_string(form.busy()));
        dialog->reject();
      }
    });
    watch.start(20);
    Run(form, pasted);
    // The dialog has to open before Run returns to be seen at all, as nothing is watched after
    // this.
    watch.stop();
    return seen;
  }

  ScopedWorkDir dir_;
  StandInJsonService service_;
  FakeBrowser browser_{ShortLimits()};
  QString settingsFile_;
};

TEST_F(JsonWindowTest, ARunCountsFromTheServiceAndTheKeyShowsNowhere) {
  WriteSettings(JsonAddress());
  service_.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  // The four answers cover a plain number, a number with a grouping comma (1,234 is listed as
  // 1234), an answer without a count, and an error that repeats the key back.
  service_.Answer("a.example", JsonAnswer::Count(7));
  service_.Answer("b.example", JsonAnswer::CountText("1,234"));
  service_.Answer("c.example", JsonAnswer::NoCount());
  service_.Answer("d.example",
                  JsonAnswer::Error(std::string("Bad request for key ") + kKey));
  // A key given here plays the part of the environment's key: it is used for whatever host is set.
  ApiKeyStore keys(std::string{kKey});
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  MessageCatcher messages;
  std::vector<std::string> captions;
  QTimer probe;
  // The caption is sampled during the run, since its progress text is gone once the run ends.
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { captions.push_back(form.windowTitle().toStdString()); });
  probe.start(5);
  Run(form, "a.example\nb.example\nc.example\nd.example");
  probe.stop();
  QListView* list = List2(form);
  EXPECT_THAT(Lines(list), ElementsAre("0007  a.example", "1234  b.example",
                                       "????  c.example", "????  d.example"));
  EXPECT_EQ(LineTip(list, 2), "the answer held no count");
  EXPECT_EQ(LineTip(list, 3),
            "the service answered: \u201cBad request for key [the key]\u201d");
  // The key went to the service, and nowhere else.
  ASSERT_EQ(service_.Requests().size(), 4u);
  // Shows that the key really was sent; without this the checks that it appears nowhere would also
  // pass for a program that never used it.
  EXPECT_THAT(service_.Requests()[0].target, HasSubstr(std::string("api_key=") + kKey));
  for (int i = 0; i < LineCount(list); ++i)
    EXPECT_THAT(LineTip(list, i).toStdString(), Not(HasSubstr(kKey)));
  for (const std::string& caption : captions) EXPECT_THAT(caption, Not(HasSubstr(kKey)));
  for (const std::string& text : messages.texts())
    EXPECT_THAT(text, Not(HasSubstr(kKey)));
  EXPECT_TRUE(FilesHolding(dir_.path(), kKey).empty());
  EXPECT_THAT(ReadWholeFile(settingsFile_.toStdString()), Not(HasSubstr(kKey)));

  // A double-click shows the engine's page for people, never the service's
  // address, and asks the service once.
  list->selectionModel()->setCurrentIndex(LineAt(list, 0),
                                          QItemSelectionModel::SelectCurrent);
  SelectLine(list, 0);
  form.List2_DblClick();
  // The page opened is built from the first member of SourceSetup, not from the address in the
  // settings.
  EXPECT_THAT(browser_.opened,
              ElementsAre(SearchAddress("http://127.0.0.1:9", "a.example")));
  // Four requests from the run and one from the double-click.
  EXPECT_EQ(service_.Requests().size(), 5u);
  for (const std::string& opened : browser_.opened)
    EXPECT_THAT(opened, Not(HasSubstr(kKey)));
}

TEST_F(JsonWindowTest, ARefusedKeyStopsTheRunWithWhatToDo) {
  WriteSettings(JsonAddress());
  // Differs from the key the window holds, so the first request is refused.
  service_.RequireKey("the right key", StandInJsonService::KeyIn::kQuery, "api_key");
  ApiKeyStore keys(std::string{kKey});
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  MessageCatcher messages;
  Run(form, "a.example\nb.example\nc.example\nd.example\ne.example");
  EXPECT_EQ(service_.Requests().size(), 1u);  // every later name would be refused too
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0], HasSubstr("refused the key"));
  EXPECT_THAT(messages.texts()[0], HasSubstr("Check the key with the Count source"));
  EXPECT_THAT(messages.texts()[0], Not(HasSubstr(kKey)));
  EXPECT_EQ(LineTip(List2(form), 0),
            "the service refused the key: \u201cInvalid API key.\u201d");
}

TEST_F(JsonWindowTest, AnUnusableSettingIsNamedBeforeAnythingIsAsked) {
  // Plain http to a host other than the local machine, with a key in the address: the message must
  // ask for https.
  WriteSettings("http://example.com/search?q={query}&api_key={key}");
  ApiKeyStore keys(std::string{kKey});
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  MessageCatcher messages;
  Run(form, "a.example");
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0], HasSubstr("https://"));
  EXPECT_TRUE(service_.Requests().empty());
  // An unusable source must not make the window fall back to the engine's page.
  EXPECT_TRUE(browser_.downloaded.empty());
  EXPECT_FALSE(List2(form)->isVisible());  // still the input face
}

TEST_F(JsonWindowTest, WithNothingSavedTheWindowAsksThePageAndWritesNoSettings) {
  // No environment key and no keyring, so the store starts without any key.
  ApiKeyStore keys(std::nullopt, {}, "brevantor-test", std::chrono::milliseconds(500));
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  Run(form, "a.example");
  ASSERT_EQ(browser_.downloaded.size(), 1u);
  EXPECT_EQ(browser_.downloaded[0], SearchAddress("http://127.0.0.1:9", "a.example"));
  // Running on the defaults must not write them out as settings.
  EXPECT_FALSE(std::filesystem::exists(settingsFile_.toStdString()));
}

TEST_F(JsonWindowTest, NothingToLookUpIsSaidBeforeAnyKeyIsLookedFor) {
  WriteSettings(JsonAddress());
  ApiKeyStore keys(std::nullopt, {}, "brevantor-test", std::chrono::milliseconds(500));
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  MessageCatcher messages;
  Run(form, "");
  // The key is missing as well, so exactly this one message proves that the empty list is checked
  // first.
  EXPECT_THAT(messages.texts(), ElementsAre("Paste a list of domain names first."));
  EXPECT_TRUE(service_.Requests().empty());
}

// The engine's page for people refuses a program: the wall's message offers
// the dialog beside OK, and choosing it opens the dialog once the run is
// over.
TEST_F(JsonWindowTest, AWallAnotherSourceGetsPastOffersTheCountSourceDialog) {
  StandInEngine engine;
  for (const char* name : {"a.example", "b.example", "c.example"})
    engine.Answer(
        name, {EngineAnswer::Kind::kRaw, "", 200, "<p>Please turn on JavaScript</p>"});
  ApiKeyStore keys(std::nullopt, {}, "brevantor-test", std::chrono::milliseconds(500));
  Form1 form(SourceSetup{engine.Address(), settingsFile_, &keys}, browser_);
  form.show();
  const std::vector<std::string> seen =
      RunChoosingCountSource(form, "a.example\nb.example\nc.example\nd.example");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_THAT(seen[0], EndsWith(" | OK default: 1 | Count source…"));
  EXPECT_EQ(seen[1], "dialog, busy: 0");
  // Every pasted name keeps a line, d.example included, though no wall was set for it.
  EXPECT_EQ(LineCount(List2(form)), 4);
}

// A service set up without a key: the message says so before anything is
// asked, and offers the dialog beside OK, where the key is entered.
TEST_F(JsonWindowTest, AMissingKeyOffersTheCountSourceDialog) {
  WriteSettings(JsonAddress());
  ApiKeyStore keys(std::nullopt, {}, "brevantor-test", std::chrono::milliseconds(500));
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  const std::vector<std::string> seen = RunChoosingCountSource(form, "a.example");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_THAT(seen[0], HasSubstr("needs a key for 127.0.0.1"));
  EXPECT_THAT(seen[0], EndsWith(" | OK default: 1 | Count source…"));
  EXPECT_EQ(seen[1], "dialog, busy: 0");
  EXPECT_TRUE(service_.Requests().empty());
}

// Works the Count source dialog as a user would: Ctrl+, opens it, a preset
// is picked, the key typed, Try asked, and the choice saved.
TEST_F(JsonWindowTest, TheDialogTriesAndSavesTheSourceAndKeepsTheKeyOutOfTheFile) {
  service_.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  service_.Answer("example.com", JsonAnswer::Count(617000000));
  ApiKeyStore keys(std::nullopt, {}, "brevantor-test", std::chrono::milliseconds(500));
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser_);
  form.show();
  // The Ctrl+, shortcut only fires in the active window.
  QApplication::setActiveWindow(&form);
  std::string tried, whereKept;
  bool saved = false;
  // Scheduled before the key press, because the press does not return while the dialog is open.
  QTimer::singleShot(100, &form, [&] {
    auto* dialog = qobject_cast<CountSourceDialog*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda, not the test; `saved` then stays false and the
    // check after the key press stops the test.
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>("preset")->setCurrentIndex(
        CountSourceDialog::kCustomPreset);
    // Setting the index from code does not emit activated, which a user's pick would, so it is
    // emitted by hand.
    emit dialog->findChild<QComboBox*>("preset")->activated(
        CountSourceDialog::kCustomPreset);
    // The address goes in before the key, because the key field changes its text when the
    // address's host changes.
    dialog->findChild<QLineEdit*>("address")->setText(
        QString::fromStdString(JsonAddress()));
    dialog->findChild<QLineEdit*>("count")->setText("/search_information/total_results");
    auto* key = dialog->findChild<QLineEdit*>("key");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    QTest::keyClicks(key, kKey);
    QTest::mouseClick(dialog->findChild<QPushButton*>("try"), Qt::LeftButton);
    // Read before Save, which puts its own words in the same label.
    tried = dialog->findChild<QLabel*>("answer")->text().toStdString();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    // No keyring here: the dialog says the key lasts until the program closes.
    whereKept = dialog->findChild<QLabel*>("answer")->text().toStdString();
    saved = true;
    // Makes sure the dialog is closed, so that the key press that opened it can return.
    dialog->accept();
  });
  QTest::keyClick(&form, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(saved);
  EXPECT_EQ(tried, "example.com: 617,000,000 results");
  EXPECT_THAT(whereKept, HasSubstr("kept until the program closes"));
  QSettings settings(settingsFile_, QSettings::IniFormat);
  EXPECT_EQ(settings.value("source/kind").toString(), "json");
  EXPECT_EQ(settings.value("source/address").toString().toStdString(), JsonAddress());
  EXPECT_TRUE(FilesHolding(dir_.path(), kKey).empty());
  // The key is filed under the host alone, without the port, and can be loaded though no file
  // holds it.
  EXPECT_EQ(keys.Load("127.0.0.1").value, kKey);

  // The next run asks the saved source with the kept key.
  Run(form, "b.example");
  EXPECT_THAT(Lines(List2(form)), ElementsAre(testing::EndsWith("  b.example")));
  EXPECT_NE(LineText(List2(form), 0).toStdString().substr(0, 4), "????");
}

}  // namespace
