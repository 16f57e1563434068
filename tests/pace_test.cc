// A run held to the source's plan: no two questions closer together than
// its pace allows, whatever the number in flight; the account asked first,
// once a run, and its hourly cap held over the last hour even with no pace
// set; and a pause the service asks for still waited out on top.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "run/batch_run.h"
#include "lookup/account_facts.h"
#include "lookup/json_source.h"
#include "lookup/lookup_queue.h"
#include "lookup/result_count.h"
#include "tests/memory_view.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(QuestionGap, SpreadsThePaceEvenly) {
  using std::chrono::microseconds;
  const struct {
    int perMinute;
    microseconds gap;
  } cases[] = {
      {0, microseconds(0)},     {-5, microseconds(0)},           {120, milliseconds(500)},
      {6000, milliseconds(10)}, {1, std::chrono::minutes(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(QuestionGap(c.perMinute), c.gap) << c.perMinute;
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("n" + std::to_string(i) + ".example");
  return names;
}

// The real operations, noting each wait the run asks for, and why; a wait
// for the hourly limit ends as if stopped, as no test waits out an hour.
class WaitingWeb : public SystemWebOperations {
 public:
  using SystemWebOperations::SystemWebOperations;
  bool Wait(milliseconds delay, WaitCause cause) override {
    waits.push_back(delay);
    causes.push_back(cause);
    if (cause == WaitCause::kHourlyLimit) return false;
    return SystemWebOperations::Wait(delay, cause);
  }
  std::vector<milliseconds> waits;
  std::vector<WaitCause> causes;
};

class PaceTest : public testing::Test {
 protected:
  PaceTest() { environment_.UnsetProxies(); }

  JsonSourceSettings Settings() const {
    JsonSourceSettings json;
    json.address = service_.Address() + "/search.json?q={query}&api_key={key}";
    json.countPointer = "/search_information/total_results";
    json.account = service_.Address() + "/account.json?api_key={key}";
    json.leftPointer = "/total_searches_left";
    json.ratePointer = "/account_rate_limit_per_hour";
    return json;
  }

  // Looks `names` up with `parallel` in flight and at most `pace` a minute;
  // every name must get its count.
  void Run(const std::vector<std::string>& names, int parallel, int pace,
           LookupSettings settings = {}) {
    MemoryView view;
    RunInto(view, names, parallel, pace, settings);
    ASSERT_EQ(view.results.size(), names.size());
    for (const LookupResult& result : view.results)
      EXPECT_TRUE(result.counted()) << result.name << ": " << Describe(result.failure);
  }
  void RunInto(MemoryView& view, const std::vector<std::string>& names, int parallel,
               int pace, LookupSettings settings = {}) {
    const JsonCountSource source(Settings(), "key", "http://127.0.0.1:9", parallel, pace);
    const ResultCountLookup lookup(source, web_, settings);
    LookUpNames(view, lookup, names);
  }

  // When each search arrived, in order.
  std::vector<Clock::time_point> Arrivals() const {
    std::vector<Clock::time_point> at;
    for (const auto& request : service_.Requests()) at.push_back(request.at);
    std::sort(at.begin(), at.end());
    return at;
  }
  Clock::duration ShortestGap() const {
    const auto at = Arrivals();
    Clock::duration shortest = Clock::duration::max();
    for (std::size_t i = 1; i < at.size(); ++i)
      shortest = std::min(shortest, at[i] - at[i - 1]);
    return shortest;
  }
  Clock::duration Span() const { return Arrivals().back() - Arrivals().front(); }
  // The figures a run shows, kept with the test's result.
  void RecordFigures() {
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration_cast<milliseconds>(d).count();
    };
    RecordProperty("span_ms", std::to_string(ms(Span())));
    RecordProperty("shortest_gap_ms", std::to_string(ms(ShortestGap())));
  }

  ScopedEnvironment environment_;
  StandInJsonService service_;
  WaitingWeb web_{ShortLimits()};
};

class PaceInFlightTest : public PaceTest, public testing::WithParamInterface<int> {};

// 120 a minute is one question each half second, however many may be in
// flight and however quickly the service answers.
TEST_P(PaceInFlightTest, SpacesTheQuestionsOut) {
  service_.SetDelay(milliseconds(20));
  Run(Names(20), GetParam(), 120);
  ASSERT_EQ(service_.Requests().size(), 20u);
  EXPECT_GE(Span(), milliseconds(9500));
  EXPECT_GE(ShortestGap(), milliseconds(450));
  EXPECT_EQ(service_.AccountRequests(), 1);  // asked, though it has no figures
  RecordFigures();
}

INSTANTIATE_TEST_SUITE_P(Parallel, PaceInFlightTest, testing::Values(1, 8));

// A pace that holds the next question for a while, with nothing in flight,
// is counted down like a pause; a short one is not.
TEST_F(PaceTest, ALongWaitForThePaceIsCountedDown) {
  Run(Names(2), 1, 120);
  EXPECT_TRUE(web_.waits.empty());
  Run(Names(2), 1, 20);  // three seconds apart
  ASSERT_EQ(web_.waits.size(), 1u);
  EXPECT_EQ(web_.causes[0], WaitCause::kPace);
  EXPECT_GT(web_.waits[0], milliseconds(2900));
  EXPECT_LE(web_.waits[0], milliseconds(3000));
}

class PaceStopTest : public PaceTest, public testing::WithParamInterface<int> {};

// A stop while the pace holds the next question, counted down or not, ends
// the run at once; the names not asked say they were stopped.
TEST_P(PaceStopTest, EndsAWaitForThePaceAtOnce) {
  MemoryView view;
  Clock::time_point stopped;
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(400));
    stopped = Clock::now();
    view.stop = true;
    web_.Stop();
  });
  RunInto(view, Names(3), 1, GetParam());
  const auto ended = Clock::now();
  stopper.join();
  EXPECT_LT(ended - stopped, milliseconds(200));
  ASSERT_EQ(view.results.size(), 3u);
  EXPECT_TRUE(view.Line("n1.example").counted());
  for (const char* name : {"n2.example", "n3.example"})
    EXPECT_EQ(Describe(view.Line(name).failure), "not looked up: stopped") << name;
}

// A second apart, and three seconds apart.
INSTANTIATE_TEST_SUITE_P(Paces, PaceStopTest, testing::Values(60, 20));

// A refusal that names a wait holds every question for as long, though the
// pace would let the next one go much sooner.
TEST_F(PaceTest, ARetryAfterStillWins) {
  service_.AnswerInTurn("n3.example", {JsonAnswer::Status(429, {{"Retry-After", "1"}}),
                                       JsonAnswer::Count(33)});
  Run(Names(8), 4, 600);
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 9u);
  const auto refused = std::find_if(requests.begin(), requests.end(),
                                    [](const auto& r) { return r.name == "n3.example"; });
  for (const auto& request : requests)
    if (request.at > refused->at) {
      EXPECT_GE(request.at - refused->at, milliseconds(950)) << request.name;
    }
  // The pace still holds after the pause: no burst of the four in flight.
  // The times are the service's, so a busy machine's scheduling moves each
  // arrival a little either way.
  EXPECT_GE(ShortestGap(), milliseconds(60));
}

// The account allows 1,000 an hour: 13 names are far under that, so they
// go out together, not one each 3.6 s. The account is asked once a run.
TEST_F(PaceTest, ARunFarUnderTheHourlyCapIsNotSpacedOut) {
  service_.SetAccount(StandInJsonService::AccountBody(958, 1000));
  Run(Names(13), 8, 0);
  EXPECT_EQ(service_.AccountRequests(), 1);
  EXPECT_LT(Span(), milliseconds(1000));
  EXPECT_TRUE(web_.waits.empty());
  RecordFigures();
  Run({"again.example"}, 8, 0);
  EXPECT_EQ(service_.AccountRequests(), 2);
}

// The account allows 3 an hour: the first three go at once, one at a time
// or several in flight; the fourth would pass the cap, so the run waits
// for the first to fall out of the hour, and says why. A stop during that
// wait ends the names not asked as stopped.
TEST_F(PaceTest, TheHourlyCapHoldsTheQuestionThatWouldPassIt) {
  for (const int parallel : {1, 8}) {
    StandInJsonService service;
    service.SetAccount(StandInJsonService::AccountBody(958, 3));
    JsonSourceSettings json = Settings();
    json.address = service.Address() + "/search.json?q={query}&api_key={key}";
    json.account = service.Address() + "/account.json?api_key={key}";
    WaitingWeb web(ShortLimits());
    const JsonCountSource source(json, "key", "http://127.0.0.1:9", parallel);
    const ResultCountLookup lookup(source, web);
    MemoryView view;
    LookUpNames(view, lookup, Names(5));
    EXPECT_EQ(service.Requests().size(), 3u) << parallel;
    // Each name left waits for the limit, as the stop came from the wait.
    ASSERT_FALSE(web.waits.empty()) << parallel;
    for (const WaitCause cause : web.causes) EXPECT_EQ(cause, WaitCause::kHourlyLimit);
    EXPECT_GT(web.waits[0], std::chrono::minutes(59)) << parallel;
    EXPECT_LE(web.waits[0], std::chrono::minutes(60)) << parallel;
    ASSERT_EQ(view.results.size(), 5u);
    int stopped = 0;
    for (const LookupResult& line : view.results)
      if (Describe(line.failure) == "stopped") ++stopped;
    EXPECT_EQ(stopped, 2) << parallel;
  }
}

// What the queue learnt from the account, and that without a cap the
// questions go out together.
TEST_F(PaceTest, TheQueueKeepsWhatTheAccountSaid) {
  const struct {
    std::optional<std::string> account;  // its body; none: it answers 404
    std::optional<std::uint64_t> left, perHour;
    std::string problem;
  } cases[] = {
      {StandInJsonService::AccountBody(958, 36000), 958, 36000, ""},
      {R"({"total_searches_left":12})", 12, std::nullopt, ""},
      {std::nullopt, std::nullopt, std::nullopt,
       "the service answered: \u201cstatus 404\u201d"},
  };
  for (const auto& c : cases) {
    StandInJsonService service;
    if (c.account) service.SetAccount(*c.account);
    JsonSourceSettings json = Settings();
    json.address = service.Address() + "/search.json?q={query}&api_key={key}";
    json.account = service.Address() + "/account.json?api_key={key}";
    // Its connections close before the service stops, as it waits for them.
    SystemWebOperations web(ShortLimits());
    const JsonCountSource source(json, "key", "http://127.0.0.1:9", 4);
    const ResultCountLookup lookup(source, web);
    LookupQueue queue(lookup);
    EXPECT_FALSE(queue.account());  // not asked before the first answer
    for (const std::string& name : Names(4)) queue.Ask(name);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.NextAnswer().counted());
    ASSERT_TRUE(queue.account());
    EXPECT_EQ(queue.account()->searchesLeft, c.left);
    EXPECT_EQ(queue.account()->searchesAnHour, c.perHour);
    EXPECT_EQ(queue.account()->problem, c.problem);
    EXPECT_EQ(service.AccountRequests(), 1);
    const auto searches = service.Requests();
    ASSERT_EQ(searches.size(), 4u);
    // Four are far under any cap: they go out together.
    EXPECT_LT(searches.back().at - searches.front().at, milliseconds(90));
  }
}

}  // namespace
