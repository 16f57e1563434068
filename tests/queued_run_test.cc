// A queued source against a stand-in that answers as DataForSEO's standard
// queue documents: names posted in batches, each once, collected when ready
// and kept; the faults a paid queue meets, each losing no task the service
// took and buying none twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "lookup/result_count.h"
#include "lookup/task_queue.h"
#include "run/batch_run.h"
#include "run/pending_tasks.h"
#include "run/queued_run.h"
#include "setup/source_presets.h"
#include "setup/source_settings.h"
#include "setup/store_settings.h"
#include "store/count_store.h"
#include "store/store_kept_counts.h"
#include "tests/memory_view.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_task_service.h"
#include "tests/test_util.h"
#include "textfiles/file_service.h"
#include "setup/api_key_store.h"
#include "setup/source_setup.h"
#include "tests/window_test_util.h"
#include "window/count_source_dialog.h"
#include "window/form1.h"
#include "window/source_try.h"

namespace {

using testing::HasSubstr;

constexpr char kKey[] = "only-mine-7c1d";
constexpr char kLogin[] = "me@example.org";
constexpr char kPageEngine[] = "http://127.0.0.1:9";

// The standard-queue preset, asking the stand-in.
SourceChoice QueueOnStandIn(const std::string& standIn) {
  SourceChoice choice;
  choice.kind = SourceChoice::Kind::kJson;
  choice.json = ServicePresets()
                    .at(CountSourceDialog::kDataForSeoQueuePreset -
                        CountSourceDialog::kSerpApiPreset)
                    .json;
  choice.json.login = kLogin;
  choice.json.address = OnStandIn(choice.json.address, standIn);
  choice.json.account = OnStandIn(choice.json.account, standIn);
  QueueSettings& queue = *choice.json.queue;
  queue.post = OnStandIn(queue.post, standIn);
  queue.ready = OnStandIn(queue.ready, standIn);
  queue.get = OnStandIn(queue.get, standIn);
  queue.readyPace = 6000;  // a test waits 10 ms between ready lists, not 3 s
  return choice;
}

std::vector<std::string> Names(int count, const std::string& prefix = "name") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i) + ".com");
  return names;
}

// Stops the run once `posted` tasks are posted.
class StopAfterPosting : public MemoryView {
 public:
  explicit StopAfterPosting(int posted) : posted_(posted) {}
  void QueueProgress(const QueueState& state) override {
    if (state.posted >= posted_) stop = true;
  }

 private:
  int posted_;
};

class NoWaitView : public MemoryView {
 public:
  bool WaitsForTasks() const override { return false; }
};

class QueuedRunTest : public testing::Test {
 protected:
  QueuedRunTest()
      : choice_(QueueOnStandIn(service_.Address())),
        store_(dir_.path() + "/counts.sqlite",
               [this](const std::string& message) { storeSaid_.push_back(message); }),
        kept_(store_, IdentityOf(choice_, kPageEngine), 7) {}

  // A run over `names` as a window or a terminal makes it.
  RunOutcome Run(MemoryView& view, const std::vector<std::string>& names,
                 QueuedRunOptions options = {}) {
    const QueuedCountSource source(choice_.json, *choice_.json.queue, kKey, kPageEngine, 4);
    const ResultCountLookup lookup(source, web_);
    PlannedRun planned(&kept_, names);
    RunOutcome outcome =
        LookUpQueued(NameList(names), lookup, *planned.Pending(), &planned, view, options);
    view.Tell(outcome);
    return outcome;
  }

  // How often the service took a task for each name.
  std::map<std::string, int> TimesPosted() const {
    std::map<std::string, int> times;
    for (const auto& task : service_.PostedTasks()) ++times[task.keyword];
    return times;
  }

  std::vector<PendingTask> Waiting() { return store_.Pending(IdentityOf(choice_, kPageEngine)); }

  StandInTaskService service_{kLogin, kKey};
  FakeBrowser web_{ShortLimits()};
  ScopedWorkDir dir_;
  SourceChoice choice_;
  std::vector<std::string> storeSaid_;
  CountStore store_;
  StoreKeptCounts kept_;
};

TEST_F(QueuedRunTest, PostsInBatchesEachNameOnceAndKeepsEveryAnswer) {
  std::vector<std::string> names = Names(250);
  names.push_back("NAME7.com");  // the same domain spelt otherwise: one task
  MemoryView view;
  const RunOutcome outcome = Run(view, names);
  EXPECT_EQ(outcome.end, RunOutcome::End::kFinished);
  EXPECT_EQ(service_.PostRequests(), 3);  // 100, 100 and 50
  const std::map<std::string, int> times = TimesPosted();
  EXPECT_EQ(times.size(), 250u);
  EXPECT_TRUE(std::all_of(times.begin(), times.end(), [](const auto& t) { return t.second == 1; }));
  ASSERT_EQ(view.results.size(), names.size());
  for (const std::string& name : names) {
    const std::string asked = name == "NAME7.com" ? "name7.com" : name;
    EXPECT_EQ(view.Line(name).count, StandInEngine::DefaultCount(asked)) << name;
  }
  EXPECT_EQ(outcome.tally.asked, 250);
  EXPECT_TRUE(Waiting().empty());
  EXPECT_TRUE(storeSaid_.empty());
  // Kept: the same names again ask nothing.
  MemoryView again;
  Run(again, names);
  EXPECT_EQ(service_.PostRequests(), 3);
  EXPECT_TRUE(again.Line("name3.com").kept);
}

// Each task the service refused fails with its words; the rest go on.
TEST_F(QueuedRunTest, ATaskThePostRefusedFailsWithTheServicesWordsAndTheRestGoOn) {
  service_.RefuseTask("bad.example", 40501, "Invalid Field: 'keyword'.");
  choice_.json.queue->postMost = 105;  // the service takes 100 a post
  std::vector<std::string> names = Names(104);
  names.insert(names.begin() + 3, "bad.example");
  MemoryView view;
  const RunOutcome outcome = Run(view, names);
  EXPECT_EQ(outcome.end, RunOutcome::End::kFinished);
  EXPECT_THAT(Describe(view.Line("bad.example").failure), HasSubstr("Invalid Field: 'keyword'."));
  // Tasks past the hundredth of a post: the service's own words.
  EXPECT_THAT(Describe(view.Line("name103.com").failure),
              HasSubstr("only one hundred tasks at a time"));
  EXPECT_EQ(view.Line("name50.com").count, StandInEngine::DefaultCount("name50.com"));
  EXPECT_EQ(outcome.tally.failed, 6);  // bad.example, and 5 past the hundredth
  EXPECT_TRUE(Waiting().empty());  // a task not taken waits for nothing
}

TEST_F(QueuedRunTest, AGetThatFailsIsAskedAgain) {
  service_.FailGets("name1.com", 2);
  MemoryView view;
  Run(view, Names(3));
  EXPECT_EQ(view.Line("name1.com").count, StandInEngine::DefaultCount("name1.com"))
      << Describe(view.Line("name1.com").failure);
  EXPECT_GE(service_.GetRequests(), 5);

  // One that keeps failing is given up for this run, and waits for the next.
  service_.FailGets("stuck.example", 1000);
  MemoryView stuck;
  const RunOutcome outcome = Run(stuck, {"stuck.example", "fine.example"});
  EXPECT_EQ(Describe(stuck.Line("stuck.example").failure), kWaitingAtService);
  EXPECT_EQ(stuck.Line("fine.example").count, StandInEngine::DefaultCount("fine.example"));
  EXPECT_EQ(outcome.waitingAtService, 1);
  ASSERT_EQ(Waiting().size(), 1u);
  EXPECT_EQ(Waiting()[0].name, "stuck.example");
}

// The post was taken and its answer lost: the tasks are found by their
// tags among the ready ones, and none is posted twice.
TEST_F(QueuedRunTest, APostWhoseAnswerWasLostIsFoundByItsTags) {
  service_.DropNextPostAnswer();
  MemoryView view;
  const RunOutcome outcome = Run(view, Names(120));
  EXPECT_EQ(outcome.end, RunOutcome::End::kFinished);
  const std::map<std::string, int> times = TimesPosted();
  EXPECT_EQ(times.size(), 120u);
  EXPECT_TRUE(std::all_of(times.begin(), times.end(), [](const auto& t) { return t.second == 1; }));
  for (const std::string& name : Names(120))
    EXPECT_EQ(view.Line(name).count, StandInEngine::DefaultCount(name)) << name;
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(QueuedRunTest, NoMoneyLeftStopsTheRunWithTheServicesWords) {
  for (const auto& [status, code, words] :
       {std::tuple{200, 40210, "Insufficient funds."}, std::tuple{402, 40200, "Payment Required."}}) {
    service_.RefusePosts(status, code, words);
    MemoryView view;
    const RunOutcome outcome = Run(view, Names(5, std::to_string(code)));
    EXPECT_EQ(outcome.end, RunOutcome::End::kQuotaUsedUp) << code;
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_THAT(view.errors[0], HasSubstr(words));
    EXPECT_TRUE(Waiting().empty());
  }
}

// Stopped once posted: the tasks wait, their lines say so, and the next run
// collects them without posting any again.
TEST_F(QueuedRunTest, StopLeavesThePostedTasksWaitingForTheNextRun) {
  service_.HoldReady(true);
  StopAfterPosting view(200);
  const RunOutcome outcome = Run(view, Names(300));
  EXPECT_EQ(outcome.end, RunOutcome::End::kStopped);
  EXPECT_EQ(outcome.waitingAtService, 200);
  EXPECT_EQ(Waiting().size(), 200u);
  EXPECT_EQ(Describe(view.Line("name0.com").failure), kWaitingAtService);
  EXPECT_EQ(Describe(view.Line("name299.com").failure), "not looked up: stopped");

  service_.HoldReady(false);
  MemoryView next;
  const RunOutcome collected = Run(next, Names(300));
  EXPECT_EQ(collected.end, RunOutcome::End::kFinished);
  EXPECT_EQ(service_.PostedTasks().size(), 300u);
  for (const std::string& name : Names(300))
    EXPECT_EQ(next.Line(name).count, StandInEngine::DefaultCount(name)) << name;
  EXPECT_TRUE(Waiting().empty());
}

// Tasks of an earlier run are collected first, whether or not their names
// are in the list; a task the service no longer holds says so, and waits no
// more.
TEST_F(QueuedRunTest, AnEarlierRunsTasksAreCollectedAndOneTheServiceLostSaysSo) {
  service_.HoldReady(true);
  MemoryView posting;
  Run(posting, {"kept.example", "lost.example"}, {.post = true, .wait = false});
  ASSERT_EQ(Waiting().size(), 2u);
  service_.ForgetTask("lost.example");
  service_.HoldReady(false);
  // Its wait began long ago: the service's 45 minutes are long over.
  for (PendingTask task : Waiting()) {
    task.postedAt -= std::chrono::hours(2);
    store_.AddPending(IdentityOf(choice_, kPageEngine), {task});
  }
  MemoryView collecting;
  Run(collecting, {"lost.example", "new.example"});
  EXPECT_THAT(Describe(collecting.Line("lost.example").failure),
              HasSubstr("no longer holds the task: \u201cTask Not Found.\u201d"));
  EXPECT_EQ(collecting.Line("new.example").count, StandInEngine::DefaultCount("new.example"));
  EXPECT_TRUE(Waiting().empty());
  MemoryView later;
  Run(later, {"kept.example"});
  EXPECT_TRUE(later.Line("kept.example").kept);
  EXPECT_EQ(service_.PostRequests(), 2);  // the first two names, then new.example
}

// A ready list names a thousand tasks at most: when other tasks on the
// account fill it, a task of ours that has waited past the service's usual
// time is fetched by its id all the same.
TEST_F(QueuedRunTest, AReadyListFullOfOtherTasksDoesNotHideOurs) {
  {
    // Another program's tasks, never fetched.
    const QueuedCountSource source(choice_.json, *choice_.json.queue, kKey, kPageEngine);
    const ResultCountLookup lookup(source, web_);
    MemoryPendingTasks theirs;
    NoWaitView posting;
    LookUpQueued(NameList(Names(1000, "theirs")), lookup, theirs, nullptr, posting,
                 {.post = true, .wait = false});
  }
  service_.HoldReady(true);
  MemoryView posting;
  Run(posting, {"ours.example"}, {.post = true, .wait = false});
  service_.HoldReady(false);
  for (PendingTask task : Waiting()) {
    task.postedAt -= std::chrono::minutes(20);
    store_.AddPending(IdentityOf(choice_, kPageEngine), {task});
  }
  MemoryView collecting;
  Run(collecting, {"ours.example"});
  EXPECT_EQ(collecting.Line("ours.example").count, StandInEngine::DefaultCount("ours.example"));
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(QueuedRunTest, NoSearchResultsCountsZeroAndIsKept) {
  service_.AnswerTaskError("nowhere.example", 40102, "No Search Results.");
  MemoryView view;
  Run(view, {"nowhere.example"});
  EXPECT_EQ(view.Line("nowhere.example").count, 0u);
  MemoryView again;
  Run(again, {"nowhere.example"});
  EXPECT_TRUE(again.Line("nowhere.example").kept);
  EXPECT_EQ(service_.PostedTasks().size(), 1u);
}

// The ready list is asked for no faster than the queue's pace allows.
TEST_F(QueuedRunTest, TheReadyListsKeepThePace) {
  choice_.json.queue->readyPace = 300;  // one each 200 ms
  service_.SetReadyAfter(std::chrono::milliseconds(900));
  MemoryView view;
  Run(view, Names(2));
  const auto times = service_.ReadyTimes();
  ASSERT_GE(times.size(), 3u);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(195)) << i;
  EXPECT_EQ(view.Line("name1.com").count, StandInEngine::DefaultCount("name1.com"));
}

// The question before a run says the queue's price and the balance, and a
// name whose task waits already is no question of it.
class PlanSeen : public MemoryView {
 public:
  bool GoAhead(const RunPlan& plan, AccountQuestion& account) override {
    shown = plan;
    shown.searchesLeft = account.SearchesLeft();
    shown.balance = account.Balance();
    return false;
  }
  RunPlan shown;
};

TEST_F(QueuedRunTest, TheGoAheadSaysThePriceAndTheBalanceAndSkipsWhatWaits) {
  service_.HoldReady(true);
  service_.SetBalance(43.10);
  MemoryView posting;
  Run(posting, {"waits.example"}, {.post = true, .wait = false});
  const QueuedCountSource source(choice_.json, *choice_.json.queue, kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  std::vector<std::string> names = Names(1200);
  names.push_back("waits.example");
  PlanSeen view;
  LookUpAgain(names, lookup, &kept_, view);
  EXPECT_EQ(ConfirmText(view.shown, "api.dataforseo.com"),
            "This run asks api.dataforseo.com 1,200 questions, about $0.72 (0 names have "
            "kept counts); your balance is $43.10, enough for about 71,833 questions. Go on?");
  EXPECT_EQ(service_.PostRequests(), 1);  // declined: nothing more was posted
}

// A run that does not wait posts and ends; through RunBatch, as a terminal
// runs it.
class NoWait : public MemoryView {
 public:
  bool WaitsForTasks() const override { return false; }
};

TEST_F(QueuedRunTest, ARunThatDoesNotWaitEndsOncePosted) {
  service_.HoldReady(true);
  NoWait view;
  const QueuedCountSource source(choice_.json, *choice_.json.queue, kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  ScopedWorkDir work;
  FileService files;
  NameList names;
  const RunOutcome outcome =
      RunBatch("a.example\nb.example\na.example\n", names, lookup, files, &kept_, view);
  EXPECT_EQ(outcome.end, RunOutcome::End::kPosted);
  EXPECT_EQ(outcome.waitingAtService, 2);
  EXPECT_EQ(view.results.size(), 3u);
  EXPECT_EQ(Waiting().size(), 2u);
  EXPECT_EQ(service_.ReadyRequests(), 0);
}

}  // namespace

namespace {

// The window: Stop ends the posting and leaves the tasks waiting, their
// lines saying so; a window opened later collects them into its list, and
// says so in its caption.
class QueuedWindowTest : public testing::Test {
 protected:
  QueuedWindowTest() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    WriteSourceChoice(settings, QueueOnStandIn(service_.Address()));
  }
  std::unique_ptr<Form1> Window() {
    auto form = std::make_unique<Form1>(SourceSetup{kPageEngine, settingsFile_, &keys_}, web_);
    form->KeepCountsAt(dir_.path() + "/counts.sqlite");
    form->show();
    return form;
  }
  // Every caption the window shows while `work` runs, seen every 5 ms.
  std::vector<std::string> Captions(Form1& form, const std::function<void()>& work,
                                    const std::function<void(const std::string&)>& seen = {}) {
    std::vector<std::string> captions;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const std::string caption = form.windowTitle().toStdString();
      if (captions.empty() || captions.back() != caption) captions.push_back(caption);
      if (seen) seen(caption);
    });
    timer.start();
    work();
    return captions;
  }
  std::vector<PendingTask> Waiting() {
    CountStore store(dir_.path() + "/counts.sqlite", [](const std::string&) {});
    return store.Pending(IdentityOf(QueueOnStandIn(service_.Address()), kPageEngine));
  }

  StandInTaskService service_{kLogin, kKey};
  FakeBrowser web_{ShortLimits()};
  ScopedWorkDir dir_;
  QString settingsFile_ = QString::fromStdString(dir_.path() + "/brevantor.conf");
  ApiKeyStore keys_{std::string(kKey)};
};

TEST_F(QueuedWindowTest, StopLeavesTheTasksWaitingAndTheNextWindowCollectsThem) {
  service_.HoldReady(true);
  {
    std::unique_ptr<Form1> form = Window();
    form->findChild<QPlainTextEdit*>("Text1")->setPlainText("a.example\nb.example\nc.example");
    const auto captions = Captions(
        *form, [&] { QTest::mouseClick(form->findChild<QPushButton*>("Command1"), Qt::LeftButton); },
        [&](const std::string& caption) {
          if (caption.find("posted 3, ready 0") != std::string::npos)
            QTest::mouseClick(form->findChild<QPushButton*>("Command2"), Qt::LeftButton);
        });
    EXPECT_THAT(testing::PrintToString(captions), HasSubstr("posted 3, ready 0 - Esc to stop"));
    auto* list = form->findChild<QListView*>("List2");
    ASSERT_EQ(LineCount(list), 3);
    for (int row = 0; row < 3; ++row)
      EXPECT_EQ(LineTip(list, row).toStdString(), kWaitingAtService) << row;
  }
  EXPECT_EQ(Waiting().size(), 3u);

  // Ready a second after they were posted: the window waits a little.
  service_.SetReadyAfter(std::chrono::milliseconds(1000));
  service_.HoldReady(false);
  std::unique_ptr<Form1> later = Window();
  const auto captions = Captions(*later, [&] { later->CollectWaiting(); });
  EXPECT_THAT(testing::PrintToString(captions),
              HasSubstr("collecting 3 answers waiting at 127.0.0.1"));
  const std::vector<std::string> lines = Lines(later->findChild<QListView*>("List2"));
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string name : {"a.example", "b.example", "c.example"})
    EXPECT_THAT(testing::PrintToString(lines),
                HasSubstr(std::to_string(StandInEngine::DefaultCount(name)) + "  " + name));
  EXPECT_TRUE(Waiting().empty());
  EXPECT_EQ(service_.PostedTasks().size(), 3u);
}

}  // namespace

namespace {

// Nothing that asks one name on its own buys a queued task: Try asks what is
// ready, which is free, and a double-click's look-up only shows the search.
TEST_F(QueuedRunTest, TryAndASingleLookUpPostNothing) {
  service_.SetBalance(12.5);
  const QueuedCountSource source(choice_.json, *choice_.json.queue, kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  EXPECT_EQ(TryWords(lookup),
            "The queue answers: 0 finished tasks waiting to be fetched.\nbalance: $12.50");
  const LookupResult single = lookup.Look("y", "one.example");
  EXPECT_FALSE(single.counted());
  EXPECT_EQ(web_.opened.size(), 1u);
  EXPECT_EQ(service_.PostRequests(), 0);
  EXPECT_TRUE(service_.PostedTasks().empty());
}

}  // namespace
