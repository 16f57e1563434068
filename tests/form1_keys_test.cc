// The window and the Count source dialog with what a user of a keyed service
// meets: keys kept per host, a search that found nothing, a keyring that
// waits for its password, and a settings file with one unusable value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <chrono>

#include "setup/api_key_store.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"
#include "tests/window_test_util.h"
#include "window/count_source_dialog.h"
#include "window/form1.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

constexpr char kSerpApiAddress[] =
    "https://serpapi.com/search.json?engine=google&q={query}&api_key={key}";
constexpr char kSerpApiCount[] = "/search_information/total_results";
// The rest of the SerpApi preset's form as a settings file holds it: its
// account question. The preset's signs of a search that found nothing are
// left out, as in a file written before it had them.
const std::vector<std::pair<QString, QString>> kSerpApiAccount = {
    {"account", "https://serpapi.com/account.json?api_key={key}"},
    {"left", "/total_searches_left"},
    {"rate", "/account_rate_limit_per_hour"}};

class KeyedWindowTest : public testing::Test {
 protected:
  KeyedWindowTest() {
    settingsFile_ =
        QString::fromStdString(dir_.path() + "/config/brevantor/brevantor.conf");
  }
  // The settings as SerpApi's preset writes them, with `also` on top.
  void WriteSettings(const std::string& address, const std::string& count,
                     const std::vector<std::pair<QString, QString>>& also = {}) {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue("source/kind", "json");
    settings.setValue("source/address", QString::fromStdString(address));
    settings.setValue("source/count", QString::fromStdString(count));
    for (const auto& [name, value] : also) settings.setValue("source/" + name, value);
  }
  QString Setting(const char* name) {
    return QSettings(settingsFile_, QSettings::IniFormat)
        .value(QString("source/") + name)
        .toString();
  }
  static QString Text(QWidget& parent, const char* name) {
    if (auto* edit = parent.findChild<QLineEdit*>(name)) return edit->text();
    return parent.findChild<QLabel*>(name)->text();
  }
  static void ChoosePreset(CountSourceDialog& dialog, int preset) {
    auto* list = dialog.findChild<QComboBox*>("preset");
    list->setCurrentIndex(preset);
    emit list->activated(preset);
  }

  ScopedWorkDir dir_;
  QString settingsFile_;
};

std::string NoTry(const SourceChoice&, const std::string&) { return {}; }

// A setting that cannot be used is shown as it is written, framed and
// named; the rest of the set-up is there to save, not the page preset's
// blanks.
TEST_F(KeyedWindowTest, TheDialogOpensOnTheFilesSettingsAsTheyAre) {
  const struct {
    const char* setting;
    const char* value;
    const char* control;  // object name of the control framed
    int preset;
    const char* named;  // how the words name the setting
  } cases[] = {
      {"parallel", "100", "parallel", CountSourceDialog::kSerpApiPreset,
       "The count source's parallel \"100\""},
      {"kind", "jsn", "preset", CountSourceDialog::kSerpApiPreset,
       "The count source's kind \"jsn\""},
      {"count", "search_information/total_results", "count",
       CountSourceDialog::kCustomPreset, "The count source's count pointer \"search_"},
      {"address", "http://serpapi.com/search.json?q={query}&api_key={key}", "address",
       CountSourceDialog::kCustomPreset, "The count source's address must start with"},
      // The user's own signs of nothing found, shown as written to be fixed.
      {"empty", "Fully empty", "empty", CountSourceDialog::kCustomPreset,
       "The count source's empty \"Fully empty\" is not written pointer=value."},
      {"empty", "search_information/organic_results_state=Fully empty", "empty",
       CountSourceDialog::kCustomPreset,
       "The count source's empty \"search_information/organic_results_state=Fully"},
  };
  ApiKeyStore keys(std::string("environment-key"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    std::filesystem::remove(settingsFile_.toStdString());
    std::vector<std::pair<QString, QString>> also = kSerpApiAccount;
    also.emplace_back(c.setting, c.value);
    WriteSettings(kSerpApiAddress, kSerpApiCount, also);
    CountSourceDialog dialog(settingsFile_, keys, NoTry);
    EXPECT_EQ(dialog.findChild<QComboBox*>("preset")->currentIndex(), c.preset);
    EXPECT_EQ(Text(dialog, "address"), Setting("address"));
    EXPECT_EQ(Text(dialog, "count"), Setting("count"));
    EXPECT_THAT(Text(dialog, "answer").toStdString(), StartsWith(c.named));
    for (const char* control :
         {"preset", "address", "count", "keyHeader", "parallel", "empty"}) {
      auto* widget = dialog.findChild<QWidget*>(control);
      ASSERT_NE(widget, nullptr) << control;
      EXPECT_EQ(widget->property("unusable").toBool(), std::string(control) == c.control)
          << control;
    }
    if (std::string(c.setting) == "empty") {
      EXPECT_EQ(Text(dialog, "empty"), c.value);
    }
  }

  // The number out of range is shown as written, and Save keeps nothing
  // until the user makes it usable; then it keeps the set-up.
  std::filesystem::remove(settingsFile_.toStdString());
  std::vector<std::pair<QString, QString>> also = kSerpApiAccount;
  also.emplace_back("parallel", "100");
  WriteSettings(kSerpApiAddress, kSerpApiCount, also);
  CountSourceDialog dialog(settingsFile_, keys, NoTry);
  auto* parallel = dialog.findChild<QSpinBox*>("parallel");
  EXPECT_EQ(parallel->value(), 100);
  QPushButton* save =
      dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
  save->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Text(dialog, "answer"), "In flight at once must be from 1 to 64.");
  EXPECT_EQ(Setting("parallel"), "100");
  parallel->setValue(kMostInFlight);
  save->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Setting("kind"), "json");
  EXPECT_EQ(Setting("address"), kSerpApiAddress);
  EXPECT_EQ(Setting("count"), kSerpApiCount);
  EXPECT_EQ(Setting("parallel").toInt(), kMostInFlight);
  // The preset's signs of a search that found nothing come with it.
  EXPECT_EQ(Setting("no-results"), "hasn't returned any results");
  EXPECT_EQ(Setting("empty"), "/search_information/organic_results_state=Fully empty");
}

// The key field always shows the key of the address's own host, and Try
// sends only that.
TEST_F(KeyedWindowTest, TheKeyFieldFollowsTheAddresssHost) {
  WriteSettings("http://127.0.0.1:9/s?q={query}&k={key}", "/n");
  ApiKeyStore keys(std::nullopt);  // no keyring: kept for this session
  std::string err;
  keys.Save("serpapi.com", "serp-key", &err);
  keys.Save("127.0.0.1", "local-key", &err);
  std::vector<std::pair<std::string, std::string>> tried;  // address, key
  CountSourceDialog dialog(settingsFile_, keys,
                           [&](const SourceChoice& choice, const std::string& key) {
                             tried.emplace_back(choice.json.address, key);
                             return std::string("tried");
                           });
  auto* key = dialog.findChild<QLineEdit*>("key");
  auto* tryButton = dialog.findChild<QPushButton*>("try");
  EXPECT_EQ(key->text(), "local-key");
  ChoosePreset(dialog, CountSourceDialog::kSerpApiPreset);
  EXPECT_EQ(key->text(), "serp-key");
  tryButton->click();
  ChoosePreset(dialog, CountSourceDialog::kMojeekPreset);
  EXPECT_EQ(key->text(), "");
  EXPECT_THAT(Text(dialog, "keyWhere").toStdString(), HasSubstr("api.mojeek.com"));
  QTest::keyClicks(key, "mojeek-typed");
  tryButton->click();
  ChoosePreset(dialog, CountSourceDialog::kSerpApiPreset);
  EXPECT_EQ(key->text(), "serp-key");
  ChoosePreset(dialog, CountSourceDialog::kMojeekPreset);
  EXPECT_EQ(key->text(), "mojeek-typed");
  // An address typed by hand: the field changes when the host does.
  ChoosePreset(dialog, CountSourceDialog::kCustomPreset);
  auto* address = dialog.findChild<QLineEdit*>("address");
  address->setText("http://127.0.0.2:9/s?q={query}&k={key}");
  tryButton->click();  // the key for 127.0.0.2 is none: nothing is asked
  EXPECT_EQ(key->text(), "");
  EXPECT_THAT(Text(dialog, "answer").toStdString(),
              HasSubstr("needs a key for 127.0.0.2"));
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0],
            std::make_pair(std::string(kSerpApiAddress), std::string("serp-key")));
  EXPECT_THAT(tried[1].first, StartsWith("https://api.mojeek.com/"));
  EXPECT_EQ(tried[1].second, "mojeek-typed");

  // The environment's key goes to whatever source is set, and the dialog
  // says so.
  ApiKeyStore fromEnvironment(std::string("environment-key"));
  CountSourceDialog withEnvironment(settingsFile_, fromEnvironment, NoTry);
  EXPECT_EQ(Text(withEnvironment, "key"), "environment-key");
  EXPECT_THAT(Text(withEnvironment, "keyWhere").toStdString(),
              HasSubstr("BREVANTOR_API_KEY and is used as it is, for whatever source"));
}

// SerpApi's answer when Google found nothing is the best answer there is:
// 0000, at the top, and nothing to ask again.
TEST_F(KeyedWindowTest, ASearchThatFoundNothingIsListedFirstAsZero) {
  StandInJsonService service;
  service.Answer("some.example", JsonAnswer::Count(5));
  service.Answer(
      "none.example",
      {200, R"({"error": "Google hasn't returned any results for this query.",)"
            R"( "search_information": {"organic_results_state": "Fully empty"}})"});
  service.Answer(
      "empty.example",
      {200, R"({"search_information": {"organic_results_state": "Fully empty"}})"});
  WriteSettings(service.Address() + "/search.json?q={query}&api_key={key}", kSerpApiCount,
                {{"no-results", "hasn't returned any results"},
                 {"empty", "/search_information/organic_results_state=Fully empty"}});
  ApiKeyStore keys(std::string("k"));
  FakeBrowser browser{ShortLimits()};
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser);
  form.show();
  MessageCatcher messages;
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText(
      "some.example\nnone.example\nempty.example");
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  QListView* list = form.findChild<QListView*>("List2");
  EXPECT_THAT(Lines(list), ElementsAre("0000  empty.example", "0000  none.example",
                                       "0005  some.example"));
  EXPECT_EQ(LineTip(list, 0), "");
  EXPECT_TRUE(messages.texts().empty());
  form.LookUpAgain();
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0], HasSubstr("nothing to ask again"));
  EXPECT_EQ(service.Requests().size(), 3u);
}

// A keyring that waits for the user to unlock it: every question to it
// shows in the window, and the user can stop the wait.
class UnlockPromptKeyring : public Keyring {
 public:
  struct Seen {
    std::string caption, stopButton;
    bool stopButtonShown = false;
  };
  explicit UnlockPromptKeyring(QWidget*& window, std::vector<Seen>& seen)
      : window_(window), seen_(seen) {}

  Answer Read(const QString&, const QString&, std::chrono::milliseconds wait,
              const StopCheck& stopped) override {
    auto* stop = window_->findChild<QPushButton*>("Command2");
    seen_.push_back({window_->windowTitle().toStdString(), stop->text().toStdString(),
                     stop->isVisible()});
    // Waits as the real keyring does, the window's events going on.
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until && !(stopped && stopped()))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    late_ = true;
    return {};
  }
  Answer Write(const QString&, const QString&, const std::string&,
               std::chrono::milliseconds, const StopCheck&) override {
    return {};
  }
  Answer Remove(const QString&, const QString&, std::chrono::milliseconds,
                const StopCheck&) override {
    return {};
  }
  bool StillAnswering() const override { return false; }  // asked afresh each time

 private:
  QWidget*& window_;
  std::vector<Seen>& seen_;
  bool late_ = false;
};

TEST_F(KeyedWindowTest, AWaitForTheKeyringShowsAndEscapeEndsIt) {
  WriteSettings(kSerpApiAddress, kSerpApiCount);
  QWidget* window = nullptr;
  std::vector<UnlockPromptKeyring::Seen> seen;
  ApiKeyStore keys(
      std::nullopt,
      [&](std::string*) { return std::make_unique<UnlockPromptKeyring>(window, seen); },
      "brevantor-test", std::chrono::seconds(20));
  FakeBrowser browser{ShortLimits()};
  Form1 form(SourceSetup{"http://127.0.0.1:9", settingsFile_, &keys}, browser);
  window = &form;
  form.show();
  MessageCatcher messages;
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText("a.example");
  QTimer::singleShot(300, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "waiting for the keyring - Esc to stop - Google Brevantor");
  EXPECT_EQ(seen[0].stopButton, "Stop - waiting for the keyring");
  EXPECT_TRUE(seen[0].stopButtonShown);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0], StartsWith("The keyring has not answered"));
  EXPECT_EQ(form.windowTitle(), "Google Brevantor");
  EXPECT_FALSE(form.findChild<QPushButton*>("Command2")->isVisible());
  EXPECT_FALSE(form.busy());

  // The next run asks the keyring again, and so does the dialog.
  QTimer::singleShot(300, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
