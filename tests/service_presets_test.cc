// The keyed services' presets against stand-ins shaped like each service,
// and the Count source dialog on each preset: the rows it shows, what it
// saves, and the account's figures after Try.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <map>

#include "lookup/json_source.h"
#include "lookup/result_count.h"
#include "run/batch_run.h"
#include "setup/api_key_store.h"
#include "setup/source_presets.h"
#include "setup/source_setup.h"
#include "setup/store_settings.h"
#include "store/count_store.h"
#include "store/store_kept_counts.h"
#include "tests/memory_view.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/stand_in_task_service.h"
#include "tests/test_util.h"
#include "tests/tricky_names.h"
#include "tests/window_test_util.h"
#include "window/count_source_dialog.h"
#include "window/form1.h"
#include "window/source_try.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr char kKey[] = "only-mine-9f3e";
constexpr char kLogin[] = "me@example.org";
constexpr char kPageEngine[] = "http://127.0.0.1:9";

const SourcePreset& Preset(CountSourceDialog::Preset preset) {
  return ServicePresets().at(preset - CountSourceDialog::kSerpApiPreset);
}

// The preset's form, asking the stand-in.
JsonSourceSettings PresetOnStandIn(CountSourceDialog::Preset preset,
                                   const std::string& standIn) {
  JsonSourceSettings json = Preset(preset).json;
  json.address = OnStandIn(json.address, standIn);
  if (!json.account.empty()) json.account = OnStandIn(json.account, standIn);
  return json;
}

// A settings file at `path` whose count source is the JSON service `json`.
void WriteJsonSource(const QString& path, JsonSourceSettings json) {
  SourceChoice choice;
  choice.kind = SourceChoice::Kind::kJson;
  choice.json = std::move(json);
  QSettings settings(path, QSettings::IniFormat);
  WriteSourceChoice(settings, choice);
}

TEST(ServicePresets, EachIsUsableAndFoundAgainByItsForm) {
  for (std::size_t i = 0; i < ServicePresets().size(); ++i) {
    JsonSourceSettings json = ServicePresets()[i].json;
    if (json.signIn == SignIn::kBasic) json.login = kLogin;
    EXPECT_EQ(SettingsProblem(json).value_or(""), "") << ServicePresets()[i].label;
    EXPECT_EQ(PresetOf(json), i) << ServicePresets()[i].label;
    json.countPointer += "x";
    EXPECT_FALSE(PresetOf(json)) << ServicePresets()[i].label;
  }
}

class DataForSeoPresetTest : public testing::TestWithParam<TrickyName> {
 protected:
  StandInTaskService service_{kLogin, kKey};
  FakeBrowser web_{ShortLimits()};
};

TEST_P(DataForSeoPresetTest, TheServiceParsesTheQuotedName) {
  JsonSourceSettings json =
      PresetOnStandIn(CountSourceDialog::kDataForSeoPreset, service_.Address());
  json.login = kLogin;
  const JsonCountSource source(json, kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  const LookupResult result = lookup.Look("n", GetParam().name);
  const auto tasks = service_.Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].keyword, '"' + GetParam().name + '"');
  RecordProperty("keyword", tasks[0].keyword);
  EXPECT_EQ(tasks[0].target, "/v3/serp/google/organic/live/regular");
  EXPECT_TRUE(tasks[0].signedIn);
  EXPECT_EQ(result.count, StandInEngine::DefaultCount(GetParam().name))
      << Describe(result.failure);
}

INSTANTIATE_TEST_SUITE_P(Names, DataForSeoPresetTest, testing::ValuesIn(TrickyNames()),
                         [](const auto& info) { return std::string(info.param.label); });

// A refusal quotes the service's own words, whether it comes as HTTP 401 or
// as a task's status under 200: "wrong login" and "account blocked" call for
// different fixes.
TEST_F(DataForSeoPresetTest, ATaskErrorAndARefusalSayWhyInTheServicesWords) {
  service_.AnswerTaskError("a.example", 40501, "Invalid Field: 'depth'.");
  service_.AnswerTaskError("c.example", 40101,
                           "You are not authorized: the account is blocked.");
  JsonSourceSettings json =
      PresetOnStandIn(CountSourceDialog::kDataForSeoPreset, service_.Address());
  json.login = kLogin;
  for (const auto& [key, name, reason, blocks] :
       {std::tuple<std::string, std::string, std::string, bool>{
            kKey, "a.example",
            "the service answered: \u201cInvalid Field: 'depth'.\u201d", false},
        {"not-the-password", "b.example",
         "the service refused the key: \u201cYou are not authorized to access this "
         "resource. Authentication failed.\u201d",
         true},
        {kKey, "c.example",
         "the service refused the key: \u201cYou are not authorized: the account is "
         "blocked.\u201d",
         true}}) {
    const JsonCountSource source(json, key, kPageEngine);
    const ResultCountLookup lookup(source, web_);
    const LookupFailure failure = lookup.Look("n", name).failure;
    EXPECT_EQ(Describe(failure), reason) << name;
    EXPECT_EQ(BlocksLaterNames(failure), blocks) << name;
  }
}

// DataForSEO's "No Search Results." (task status 40102) is billed, and is
// its answer that the phrase is found nowhere: a count of 0, kept as any
// count is, so that asking again buys nothing. Another task error is still
// no count, and is asked again.
TEST_F(DataForSeoPresetTest, NoSearchResultsCountsZeroAndIsNotBoughtAgain) {
  service_.AnswerTaskError("nowhere.example", 40102, "No Search Results.");
  service_.AnswerTaskError("odd.example", 40501, "Invalid Field: 'depth'.");
  SourceChoice choice;
  choice.kind = SourceChoice::Kind::kJson;
  choice.json = PresetOnStandIn(CountSourceDialog::kDataForSeoPreset, service_.Address());
  choice.json.login = kLogin;
  const JsonCountSource source(choice.json, kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  ScopedWorkDir dir;
  std::vector<std::string> storeSaid;
  CountStore store(dir.path() + "/counts.sqlite",
                   [&](const std::string& message) { storeSaid.push_back(message); });
  StoreKeptCounts kept(store, IdentityOf(choice, kPageEngine), 7);
  const std::vector<std::string> names = {"nowhere.example", "odd.example", "a.example"};

  MemoryView first;
  PlannedRun firstPlan(&kept, names);
  LookUpNames(first, lookup, names, &firstPlan);
  EXPECT_EQ(first.Line("nowhere.example").count, 0u)
      << Describe(first.Line("nowhere.example").failure);
  EXPECT_EQ(first.Line("nowhere.example").countText, "0");
  EXPECT_EQ(first.Line("odd.example").count, std::nullopt);
  ASSERT_EQ(service_.Tasks().size(), 3u);

  MemoryView again;
  PlannedRun againPlan(&kept, names);
  EXPECT_EQ(againPlan.plan().questions, 1);
  LookUpNames(again, lookup, names, &againPlan);
  const auto tasks = service_.Tasks();
  ASSERT_EQ(tasks.size(), 4u);
  EXPECT_EQ(tasks.back().keyword, "\"odd.example\"");
  EXPECT_TRUE(again.Line("nowhere.example").kept);
  EXPECT_EQ(again.Line("nowhere.example").count, 0u);
  EXPECT_TRUE(storeSaid.empty());
}

// The same sign written by hand for a form of the user's own: the existing
// `empty` setting expresses it, the task's status code compared as a number.
TEST(DataForSeoHandWrittenTest, AnEmptySignOnTheTasksStatusCodeCountsZero) {
  ScopedWorkDir dir;
  StandInTaskService service(kLogin, kKey);
  service.AnswerTaskError("nowhere.example", 40102, "No Search Results.");
  service.AnswerTaskError("other.example", 40102 + 1, "Not this one.");
  const std::string path = dir.path() + "/brevantor.conf";
  std::ofstream(path) << "[source]\n"
                         "kind=json\n"
                         "address="
                      << service.Address()
                      << "/v3/serp/google/organic/live/regular\n"
                         "method=POST\n"
                         "body=[{\"keyword\":{query},\"location_code\":2840}]\n"
                         "auth=basic\n"
                         "login=me@example.org\n"
                         "query-decoding=percent\n"
                         "count=/tasks/0/result/0/se_results_count\n"
                         "message=/tasks/0/status_message,/status_message\n"
                         "empty=/tasks/0/status_code=40102\n";
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  std::string problem;
  const std::optional<SourceChoice> choice = ReadSourceChoice(settings, &problem);
  ASSERT_TRUE(choice) << problem;
  const JsonCountSource source(choice->json, kKey, kPageEngine);
  FakeBrowser web{ShortLimits()};
  const ResultCountLookup lookup(source, web);
  const LookupResult nowhere = lookup.Look("n", "nowhere.example");
  EXPECT_EQ(nowhere.count, 0u) << Describe(nowhere.failure);
  EXPECT_EQ(Describe(lookup.Look("n", "other.example").failure),
            "the service answered: \u201cNot this one.\u201d");
  EXPECT_EQ(lookup.Look("n", "a.example").count, StandInEngine::DefaultCount("a.example"));
}

// The account's balance (user_data, signed in as the searches are) is said
// before a run with what it buys at the preset's price; a wrong password
// there is the refusal every search would meet.
TEST_F(DataForSeoPresetTest, TheBalanceIsSaidBeforeARunWithWhatItBuys) {
  service_.SetBalance(43.1);
  JsonSourceSettings json =
      PresetOnStandIn(CountSourceDialog::kDataForSeoPreset, service_.Address());
  json.login = kLogin;
  const JsonCountSource source(json, kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  const std::optional<AccountFacts> account = lookup.AskAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->balance, 43.1);
  EXPECT_EQ(account->searchesLeft, std::nullopt);
  EXPECT_FALSE(account->refusal);
  EXPECT_EQ(AccountWords(*account, "USD"), "balance: $43.10");

  // The face shows the plan as the window and the terminal do, and declines.
  struct PlanView : MemoryView {
    bool GoAhead(const RunPlan& plan, AccountQuestion& asked) override {
      RunPlan shown = plan;
      shown.searchesLeft = asked.SearchesLeft();
      shown.balance = asked.Balance();
      confirm = ConfirmText(shown, "api.dataforseo.com");
      asking = AskingLine(shown);
      return false;
    }
    std::string confirm, asking;
  } view;
  const std::vector<std::string> names = {"a.example", "b.example", "c.example"};
  EXPECT_EQ(LookUpAgain(names, lookup, nullptr, view).end, RunOutcome::End::kDeclined);
  EXPECT_EQ(view.confirm,
            "This run asks api.dataforseo.com 3 questions, about $0.01 (0 names have kept "
            "counts); your balance is $43.10, enough for about 21,550 questions. Go on?");
  EXPECT_EQ(view.asking,
            "asking 3 names (0 kept), about $0.01; your balance is $43.10, enough for "
            "about 21,550 questions");
  EXPECT_TRUE(service_.Tasks().empty());
  EXPECT_EQ(service_.UserDataRequests(), 2);

  const JsonCountSource wrong(json, "not-the-password", kPageEngine);
  const std::optional<AccountFacts> refused = ResultCountLookup(wrong, web_).AskAccount();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->balance, std::nullopt);
  ASSERT_TRUE(refused->refusal);
  EXPECT_EQ(refused->refusal->reason,
            "the service refused the key: \u201cYou are not authorized to access this "
            "resource. Authentication failed.\u201d");
}

// ValueSERP: the count from its search information; a query Google found
// nothing for, answered with the results of another, counts 0; HTTP 402, a
// balance used up, stops the run at once.
TEST(ValueSerpPresetTest, CountsNothingFoundAsZeroAndStopsAtAUsedUpBalance) {
  StandInJsonService service;
  service.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  service.Answer("a.example", JsonAnswer::Count(2340000));
  service.Answer("nowhere.example",
                 {200, R"({"request_info":{"success":true},"search_information":)"
                       R"({"original_query_yields_zero_results":true,)"
                       R"("total_results":12600,"showing_results_for":"now here"}})"});
  service.Answer("b.example", {402, R"({"request_info":{"success":false}})"});
  FakeBrowser web{ShortLimits()};
  const JsonCountSource source(
      PresetOnStandIn(CountSourceDialog::kValueSerpPreset, service.Address()), kKey,
      kPageEngine);
  const ResultCountLookup lookup(source, web);
  EXPECT_EQ(lookup.Look("n", "a.example").count, 2340000u);
  const LookupResult nowhere = lookup.Look("n", "nowhere.example");
  EXPECT_EQ(nowhere.count, 0u) << Describe(nowhere.failure);
  ASSERT_EQ(service.Requests().size(), 2u);
  EXPECT_EQ(service.Requests()[0].target,
            std::string("/search?api_key=") + kKey + "&q=%22a.example%22");

  MemoryView view;
  const RunOutcome outcome =
      LookUpNames(view, lookup, {"b.example", "c.example", "d.example"});
  EXPECT_EQ(outcome.end, RunOutcome::End::kQuotaUsedUp);
  EXPECT_EQ(service.Requests().size(), 3u);  // b.example alone
  EXPECT_EQ(Describe(view.Line("b.example").failure),
            "the service says the quota is used up");
  EXPECT_EQ(service.AccountRequests(), 0);
}

TEST(SearchApiPresetTest, CountsFromTheSearchInformation) {
  StandInJsonService service;
  service.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  service.Answer("a.example", JsonAnswer::Count(2340000));
  FakeBrowser web{ShortLimits()};
  const JsonCountSource source(
      PresetOnStandIn(CountSourceDialog::kSearchApiPreset, service.Address()), kKey,
      kPageEngine);
  const ResultCountLookup lookup(source, web);
  EXPECT_EQ(lookup.Look("n", "a.example").count, 2340000u);
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(
      service.Requests()[0].target,
      std::string("/api/v1/search?engine=google&q=%22a.example%22&api_key=") + kKey);
  EXPECT_EQ(service.AccountRequests(), 0);
}

TEST(SerpApiPresetTest, AsksTheAccountForWhatIsLeftAndTheHourlyCap) {
  StandInJsonService service;
  service.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  service.SetAccount(StandInJsonService::AccountBody(958, 1000));
  FakeBrowser web{ShortLimits()};
  const JsonCountSource source(
      PresetOnStandIn(CountSourceDialog::kSerpApiPreset, service.Address()), kKey,
      kPageEngine);
  const ResultCountLookup lookup(source, web);
  const std::optional<AccountFacts> account = lookup.AskAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->searchesLeft, 958u);
  EXPECT_EQ(account->searchesAnHour, 1000u);
  EXPECT_EQ(AccountWords(*account), "searches left: 958, at most 1,000 an hour");
  EXPECT_EQ(service.AccountRequests(), 1);
  EXPECT_TRUE(service.Requests().empty());  // the account is no search
}

TEST(AccountWordsTest, SaysWhatTheAccountGave) {
  EXPECT_EQ(AccountWords({12345678, std::nullopt, ""}), "searches left: 12,345,678");
  EXPECT_EQ(AccountWords({std::nullopt, 50, ""}), "at most 50 searches an hour");
  EXPECT_EQ(AccountWords({std::nullopt, std::nullopt, "the service refused the key"}),
            "The account gave no figures: the service refused the key.");
}

// A run in the window with the DataForSEO preset: the key is in each
// request's Authorization header, and in nothing else the program sends,
// shows or writes, even when the service quotes it back.
TEST(DataForSeoWindowTest, TheKeyGoesOnlyInTheAuthorizationHeader) {
  ScopedWorkDir dir;
  StandInTaskService service(kLogin, kKey);
  service.AnswerTaskError("b.example", 40501, std::string("Bad request for ") + kKey);
  const QString settingsFile =
      QString::fromStdString(dir.path() + "/config/brevantor.conf");
  JsonSourceSettings dataForSeo =
      PresetOnStandIn(CountSourceDialog::kDataForSeoPreset, service.Address());
  dataForSeo.login = kLogin;
  WriteJsonSource(settingsFile, dataForSeo);
  ApiKeyStore keys(std::string{kKey});
  FakeBrowser browser{ShortLimits()};
  Form1 form(SourceSetup{kPageEngine, settingsFile, &keys}, browser);
  form.show();
  MessageCatcher messages;
  std::vector<std::string> shown;  // captions, lines and their tooltips
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { shown.push_back(form.windowTitle().toStdString()); });
  probe.start(5);
  form.findChild<QPlainTextEdit*>("Text1")->setPlainText("a.example\nb.example");
  QTest::mouseClick(form.findChild<QPushButton*>("Command1"), Qt::LeftButton);
  probe.stop();
  auto* list = form.findChild<QListView*>("List2");
  ASSERT_EQ(LineCount(list), 2);
  EXPECT_EQ(LineTip(list, 1).toStdString(),
            "the service answered: \u201cBad request for [the key]\u201d");
  for (int i = 0; i < LineCount(list); ++i) {
    shown.push_back(LineText(list, i).toStdString());
    shown.push_back(LineTip(list, i).toStdString());
  }
  shown.insert(shown.end(), messages.texts().begin(), messages.texts().end());
  for (const std::string& text : shown) EXPECT_THAT(text, Not(HasSubstr(kKey)));

  const auto tasks = service.Tasks();
  ASSERT_EQ(tasks.size(), 2u);
  for (const auto& task : tasks) {
    EXPECT_TRUE(task.signedIn);
    EXPECT_THAT(task.target, Not(HasSubstr(kKey)));
    EXPECT_THAT(task.body, Not(HasSubstr(kKey)));
    for (const auto& [field, value] : task.headers) {
      if (field != "Authorization") {
        EXPECT_THAT(value, Not(HasSubstr(kKey))) << field;
      }
    }
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_THAT(ReadWholeFile(entry.path()), Not(HasSubstr(kKey))) << entry.path();
    }
  }
}

// ---- the dialog --------------------------------------------------------

// The rows a preset may add to the address, count, key and parallel ones.
const char* const kServiceRows[] = {
    "method",    "body",  "contentType", "queryDecoding", "auth", "login", "message",
    "noResults", "empty", "pace",        "account",       "left", "rate",
    "balance",   "price"};

class DialogTest : public testing::Test {
 protected:
  DialogTest()
      : settingsFile_(QString::fromStdString(dir_.path() + "/brevantor.conf")),
        dialog_(settingsFile_, keys_, [](const SourceChoice&, const std::string&) {
          return std::string("tried");
        }) {}

  void Pick(int preset) {
    auto* list = dialog_.findChild<QComboBox*>("preset");
    list->setCurrentIndex(preset);
    emit list->activated(preset);
  }
  // The service rows shown, each as "name=value", with "(fixed)" when the
  // preset sets it and the user cannot change it.
  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (const char* row : kServiceRows) {
      auto* widget = dialog_.findChild<QWidget*>(row);
      if (!widget->isVisibleTo(&dialog_)) continue;
      std::string value;
      if (auto* edit = qobject_cast<QLineEdit*>(widget))
        value = edit->text().toStdString();
      if (auto* box = qobject_cast<QComboBox*>(widget))
        value = box->currentText().toStdString();
      if (auto* check = qobject_cast<QCheckBox*>(widget))
        value = check->isChecked() ? "yes" : "no";
      if (auto* spin = qobject_cast<QSpinBox*>(widget))
        value = spin->text().toStdString();
      shown.push_back(std::string(row) + "=" + value +
                      (widget->isEnabled() ? "" : " (fixed)"));
    }
    return shown;
  }
  void Click(const char* button) {
    QTest::mouseClick(dialog_.findChild<QPushButton*>(button), Qt::LeftButton);
  }
  std::string Answer() {
    return dialog_.findChild<QLabel*>("answer")->text().toStdString();
  }
  // The text of the label beside `field`.
  std::string LabelOf(const char* field) {
    const auto* widget = dialog_.findChild<QWidget*>(field);
    for (const QLabel* label : dialog_.findChildren<QLabel*>())
      if (label->buddy() == widget) return label->text().toStdString();
    return "(no label)";
  }
  void Save() {
    dialog_.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  }
  std::optional<SourceChoice> Saved() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    std::string problem;
    std::optional<SourceChoice> read = ReadSourceChoice(settings, &problem);
    EXPECT_EQ(problem, "");
    return read;
  }

  ScopedWorkDir dir_;
  QString settingsFile_;
  ApiKeyStore keys_{std::string{kKey}};
  CountSourceDialog dialog_;
};

// Each preset shows the rows its service uses, fixed but for the user's
// own login and pace; the user's own form shows every row it may need, and
// more as its choices need them.
TEST_F(DialogTest, EachPresetShowsTheRowsItsServiceUses) {
  const std::map<int, std::vector<std::string>> expected = {
      {CountSourceDialog::kPagePreset, {}},
      {CountSourceDialog::kSerpApiPreset,
       {"noResults=hasn't returned any results (fixed)",
        "empty=/search_information/organic_results_state=Fully empty (fixed)",
        "pace=no limit", "account=https://serpapi.com/account.json?api_key={key} (fixed)",
        "left=/total_searches_left (fixed)",
        "rate=/account_rate_limit_per_hour (fixed)", "price="}},
      {CountSourceDialog::kSearchApiPreset, {"pace=no limit", "price="}},
      {CountSourceDialog::kDataForSeoPreset,
       {"method=POST (fixed)",
        "body=[{\"keyword\":{query},\"location_code\":2840,\"language_code\":\"en\","
        "\"depth\":10}] (fixed)",
        "contentType=application/json (fixed)", "queryDecoding=yes (fixed)",
        "auth=Basic: the login and the key (fixed)", "login=",
        "message=/tasks/0/status_message,/status_message (fixed)",
        "empty=/tasks/0/status_code=40102 (fixed)", "pace=2000 a minute",
        "account=https://api.dataforseo.com/v3/appendix/user_data (fixed)",
        "balance=/tasks/0/result/0/money/balance (fixed)", "price=2.00 USD"}},
      {CountSourceDialog::kMojeekPreset, {"pace=no limit", "price="}},
      {CountSourceDialog::kValueSerpPreset,
       {"empty=/search_information/original_query_yields_zero_results=true (fixed)",
        "pace=no limit", "price="}},
      // Custom starts from the preset shown before it, ValueSERP here.
      {CountSourceDialog::kCustomPreset,
       {"method=GET", "queryDecoding=no", "auth=None", "message=/error,/message",
        "noResults=", "empty=/search_information/original_query_yields_zero_results=true",
        "pace=no limit", "account=", "price="}},
  };
  for (const auto& [preset, rows] : expected) {
    Pick(preset);
    const std::vector<std::string> shown = Shown();
    EXPECT_EQ(shown, rows) << "preset " << preset;
    std::string joined;
    for (const std::string& row : shown) joined += row + "; ";
    RecordProperty("preset" + std::to_string(preset), joined);
  }
  // The user's own POST shows its body, a basic sign-in its login, an
  // account where its figures are.
  dialog_.findChild<QComboBox*>("method")->setCurrentIndex(1);
  dialog_.findChild<QComboBox*>("auth")->setCurrentIndex(1);
  dialog_.findChild<QLineEdit*>("account")->setText("https://api.test/account");
  EXPECT_THAT(Shown(),
              ElementsAre("method=POST", "body=", "contentType=application/json",
                          "queryDecoding=no", "auth=Basic: the login and the key",
                          "login=", "message=/error,/message",
                          "noResults=",
                          "empty=/search_information/original_query_yields_zero_results=true",
                          "pace=no limit", "account=https://api.test/account", "left=",
                          "rate=",
                          "balance=", "price="));
}

// A DataForSEO choice is checked with the settings' own sentences, and saved
// with the login and without the key; the dialog opens on it again.
TEST_F(DialogTest, SavesTheServicesFormWithTheLoginAndWithoutTheKey) {
  Pick(CountSourceDialog::kDataForSeoPreset);
  Click("try");
  EXPECT_EQ(Answer(),
            "The count source's login is missing: auth basic sends it as the user.");
  dialog_.findChild<QLineEdit*>("login")->setText(kLogin);
  dialog_.findChild<QSpinBox*>("pace")->setValue(600);
  Click("try");
  EXPECT_EQ(Answer(), "tried");
  dialog_.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);

  const std::string file = ReadWholeFile(settingsFile_.toStdString());
  EXPECT_THAT(file, Not(HasSubstr(kKey)));
  QSettings settings(settingsFile_, QSettings::IniFormat);
  EXPECT_EQ(settings.value("source/method").toString(), "POST");
  EXPECT_EQ(settings.value("source/auth").toString(), "basic");
  EXPECT_EQ(settings.value("source/login").toString(), kLogin);
  EXPECT_EQ(settings.value("source/query-decoding").toString(), "percent");
  EXPECT_EQ(settings.value("source/pace").toInt(), 600);
  std::string problem;
  const std::optional<SourceChoice> read = ReadSourceChoice(settings, &problem);
  ASSERT_TRUE(read) << problem;
  JsonSourceSettings expected = Preset(CountSourceDialog::kDataForSeoPreset).json;
  expected.login = kLogin;
  EXPECT_TRUE(read->json == expected);
  EXPECT_EQ(read->pace, 600);

  CountSourceDialog again(settingsFile_, keys_, {});
  EXPECT_EQ(again.findChild<QComboBox*>("preset")->currentIndex(),
            CountSourceDialog::kDataForSeoPreset);
  EXPECT_EQ(again.findChild<QLineEdit*>("login")->text().toStdString(), kLogin);
  EXPECT_EQ(again.findChild<QSpinBox*>("pace")->value(), 600);
}

// The standard queue's preset is saved whole, its queue too, and opens as
// itself again; Custom from it keeps the queue, and a live preset has none.
TEST_F(DialogTest, TheQueuePresetIsSavedWithItsQueueAndCustomKeepsIt) {
  const auto save = [&] {
    dialog_.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    QSettings settings(settingsFile_, QSettings::IniFormat);
    std::string problem;
    const std::optional<SourceChoice> read = ReadSourceChoice(settings, &problem);
    EXPECT_TRUE(read) << problem;
    return read.value_or(SourceChoice{});
  };
  Pick(CountSourceDialog::kDataForSeoQueuePreset);
  dialog_.findChild<QLineEdit*>("login")->setText(kLogin);
  JsonSourceSettings expected = Preset(CountSourceDialog::kDataForSeoQueuePreset).json;
  expected.login = kLogin;
  EXPECT_TRUE(save().json == expected);
  EXPECT_EQ(QSettings(settingsFile_, QSettings::IniFormat).value("source/kind").toString(),
            "queued");

  CountSourceDialog again(settingsFile_, keys_, {});
  EXPECT_EQ(again.findChild<QComboBox*>("preset")->currentIndex(),
            CountSourceDialog::kDataForSeoQueuePreset);
  Pick(CountSourceDialog::kCustomPreset);
  EXPECT_TRUE(save().json.queue == expected.queue);
  Pick(CountSourceDialog::kDataForSeoPreset);
  EXPECT_FALSE(save().json.queue);
}

// Custom is the only way to change a preset's address: it starts from the
// preset shown, every setting of it, so that a phrase the service found
// nothing for still counts 0 and is kept. Its signs of nothing found are the
// user's to change, a list of texts written with commas between.
TEST_F(DialogTest, CustomStartsFromThePresetShownAndEditsItsSignsOfNothingFound) {
  const JsonSourceSettings& serpApi = Preset(CountSourceDialog::kSerpApiPreset).json;
  Pick(CountSourceDialog::kSerpApiPreset);
  dialog_.findChild<QSpinBox*>("pace")->setValue(90);
  Pick(CountSourceDialog::kCustomPreset);
  auto* noResults = dialog_.findChild<QLineEdit*>("noResults");
  auto* empty = dialog_.findChild<QLineEdit*>("empty");
  ASSERT_NE(noResults, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(noResults->isEnabled());
  EXPECT_TRUE(empty->isEnabled());
  const std::string address =
      "https://serpapi.com/search.json?engine=google&gl=uk&q={query}&api_key={key}";
  dialog_.findChild<QLineEdit*>("address")->setText(QString::fromStdString(address));
  Save();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted) << Answer();
  std::optional<SourceChoice> saved = Saved();
  ASSERT_TRUE(saved);
  JsonSourceSettings expected = serpApi;
  expected.address = address;
  EXPECT_TRUE(saved->json == expected);
  EXPECT_EQ(saved->json.noResults, serpApi.noResults);
  EXPECT_EQ(saved->pace, 90);

  noResults->setText(" hasn't returned any results ,no hits, ");
  empty->setText("/search_information/state=none at all");
  Save();
  saved = Saved();
  ASSERT_TRUE(saved);
  EXPECT_THAT(saved->json.noResults.words,
              ElementsAre("hasn't returned any results", "no hits"));
  EXPECT_EQ(saved->json.noResults.pointer, "/search_information/state");
  EXPECT_EQ(saved->json.noResults.value, "none at all");

  // The dialog opens on them again, as the user's own form.
  CountSourceDialog again(settingsFile_, keys_, {});
  EXPECT_EQ(again.findChild<QComboBox*>("preset")->currentIndex(),
            CountSourceDialog::kCustomPreset);
  EXPECT_EQ(again.findChild<QLineEdit*>("noResults")->text(),
            "hasn't returned any results, no hits");
  EXPECT_EQ(again.findChild<QLineEdit*>("empty")->text(),
            "/search_information/state=none at all");
}

// A sign-in form asks for a login and a password: the key field says so, and
// no key header is offered, the key going in the sign-in.
TEST_F(DialogTest, ASignInFormCallsTheKeyAPassword) {
  const struct {
    int preset;
    const char* keyLabel;
    bool keyHeaderShown;
  } cases[] = {{CountSourceDialog::kDataForSeoPreset, "API &password:", false},
               {CountSourceDialog::kSerpApiPreset, "&Key:", true},
               {CountSourceDialog::kMojeekPreset, "&Key:", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    Pick(c.preset);
    EXPECT_EQ(LabelOf("key"), c.keyLabel);
    EXPECT_EQ(dialog_.findChild<QWidget*>("keyHeader")->isVisibleTo(&dialog_),
              c.keyHeaderShown);
  }
  Pick(CountSourceDialog::kDataForSeoPreset);
  EXPECT_EQ(LabelOf("login"), "&Login:");
  // The user's own form follows its sign-in.
  Pick(CountSourceDialog::kCustomPreset);
  EXPECT_EQ(LabelOf("key"), "API &password:");
  auto* auth = dialog_.findChild<QComboBox*>("auth");
  auth->setCurrentIndex(auth->findData(static_cast<int>(SignIn::kNone)));
  EXPECT_EQ(LabelOf("key"), "&Key:");
  EXPECT_TRUE(dialog_.findChild<QWidget*>("keyHeader")->isVisibleTo(&dialog_));
}

// Fewer rows make a shorter dialog; the width the user gave it stays.
TEST_F(DialogTest, FewerRowsMakeTheDialogShorter) {
  dialog_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  Pick(CountSourceDialog::kCustomPreset);
  dialog_.resize(dialog_.width() + 120, dialog_.height());
  const QSize custom = dialog_.size();
  Pick(CountSourceDialog::kPagePreset);
  EXPECT_LT(dialog_.height(), custom.height());
  EXPECT_EQ(dialog_.width(), custom.width());
  Pick(CountSourceDialog::kCustomPreset);
  EXPECT_EQ(dialog_.height(), custom.height());
}

// A number typed out of range is said to be so, not cut to its first digit,
// and Save keeps nothing until it is one from 1 to 64.
TEST_F(DialogTest, InFlightOutOfRangeIsSaidAndNotSaved) {
  Pick(CountSourceDialog::kMojeekPreset);
  auto* parallel = dialog_.findChild<QSpinBox*>("parallel");
  parallel->selectAll();
  QTest::keyClicks(parallel, "99");
  EXPECT_EQ(parallel->text(), "99");
  EXPECT_EQ(Answer(), "In flight at once must be from 1 to 64.");
  EXPECT_TRUE(parallel->property("unusable").toBool());
  Click("try");
  EXPECT_EQ(Answer(), "In flight at once must be from 1 to 64.");
  Save();
  EXPECT_EQ(Answer(), "In flight at once must be from 1 to 64.");
  EXPECT_NE(dialog_.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(settingsFile_.toStdString()));

  parallel->selectAll();
  QTest::keyClicks(parallel, "12");
  EXPECT_FALSE(parallel->property("unusable").toBool());
  EXPECT_EQ(Answer(), "");
  Save();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted) << Answer();
  const std::optional<SourceChoice> saved = Saved();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->parallel, 12);
}

// Try through the window asks the account too, before the search, and shows
// both.
TEST(DialogTryTest, ShowsTheAccountsFiguresAfterTheCount) {
  ScopedWorkDir dir;
  StandInJsonService service;
  service.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  service.SetAccount(StandInJsonService::AccountBody(958, 1000));
  service.Answer("example.com", JsonAnswer::Count(617000000));
  const QString settingsFile = QString::fromStdString(dir.path() + "/brevantor.conf");
  WriteJsonSource(settingsFile,
                  PresetOnStandIn(CountSourceDialog::kSerpApiPreset, service.Address()));
  ApiKeyStore keys(std::string{kKey});
  FakeBrowser browser{ShortLimits()};
  Form1 form(SourceSetup{kPageEngine, settingsFile, &keys}, browser);
  form.show();
  QApplication::setActiveWindow(&form);
  std::string tried;
  QTimer::singleShot(100, &form, [&] {
    auto* dialog = qobject_cast<CountSourceDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // A custom form, since the preset's own asks serpapi.com.
    EXPECT_EQ(dialog->findChild<QComboBox*>("preset")->currentIndex(),
              CountSourceDialog::kCustomPreset);
    QTest::mouseClick(dialog->findChild<QPushButton*>("try"), Qt::LeftButton);
    tried = dialog->findChild<QLabel*>("answer")->text().toStdString();
    dialog->reject();
  });
  QTest::keyClick(&form, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(
      tried,
      "example.com: 617,000,000 results\nsearches left: 958, at most 1,000 an hour");
  EXPECT_EQ(service.AccountRequests(), 1);
  EXPECT_EQ(service.Requests().size(), 1u);
}

}  // namespace
