// Runs over a JSON source that takes several questions at once, against the
// stand-in service: no more in flight than the setting, every name its own
// count, a pause that holds back every question, and a stop or a wall that
// cuts the questions in flight short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "run/batch_run.h"
#include "lookup/json_source.h"
#include "lookup/lookup_result.h"
#include "lookup/result_count.h"
#include "tests/memory_view.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::UnorderedElementsAreArray;

// The real operations, noting when each request was handed over and when
// each ended, with its address.
class TimedWeb : public SystemWebOperations {
 public:
  struct Event {
    Clock::time_point at;
    std::string url;
    bool ended = false;
    long status = 0;
  };
  using SystemWebOperations::SystemWebOperations;
  TransferTicket Start(const HttpRequest& request) override {
    const TransferTicket ticket = SystemWebOperations::Start(request);
    urls_[ticket] = request.url;
    events.push_back({Clock::now(), request.url});
    return ticket;
  }
  EndedTransfer Next(WhileWaiting* whileWaiting, Deadline until) override {
    EndedTransfer ended = SystemWebOperations::Next(whileWaiting, until);
    if (ended.ticket == 0) return ended;  // the caller's time came first
    events.push_back({Clock::now(), urls_[ended.ticket], true, ended.outcome.status});
    return ended;
  }
  std::vector<Event> events;

 private:
  std::map<TransferTicket, std::string> urls_;
};

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("n" + std::to_string(i) + ".example");
  return names;
}

class ParallelRunTest : public testing::Test {
 protected:
  ParallelRunTest() { environment_.UnsetProxies(); }

  // Looks `names` up through a JSON source that allows `parallel` questions
  // at once.
  void Run(const std::vector<std::string>& names, int parallel,
           LookupSettings settings = {}) {
    JsonSourceSettings json;
    json.address = service_.Address() + "/search.json?q={query}&api_key={key}";
    json.countPointer = "/search_information/total_results";
    const JsonCountSource source(json, "key", "http://127.0.0.1:9", parallel);
    const ResultCountLookup lookup(source, web_, settings);
    const auto start = Clock::now();
    LookUpNames(view_, lookup, names);
    took_ = Clock::now() - start;
  }

  std::vector<std::string> Asked() const {
    std::vector<std::string> asked;
    for (const auto& request : service_.Requests()) asked.push_back(request.name);
    return asked;
  }

  ScopedEnvironment environment_;
  ScopedWorkDir dir_;
  StandInJsonService service_;
  TimedWeb web_{ShortLimits()};
  MemoryView view_;
  Clock::duration took_{};
};

class InFlightTest : public ParallelRunTest, public testing::WithParamInterface<int> {};

// Twenty names, one pasted again while it is likely still in flight and one
// twice long after its answer: each name is asked once, no answer goes to
// another name, and the progress counts every line once.
TEST_P(InFlightTest, AsManyAsTheSettingAndEveryNameItsOwnCount) {
  const int parallel = GetParam();
  std::vector<std::string> distinct = Names(20);
  for (int i = 0; i < 20; ++i) service_.Answer(distinct[i], JsonAnswer::Count(1000 + i));
  std::vector<std::string> names = distinct;
  names.insert(names.begin() + 5, "n5.example");
  names.insert(names.begin() + 14, "n1.example");
  names.push_back("n1.example");
  service_.SetDelay(milliseconds(100));
  Run(names, parallel);

  EXPECT_EQ(service_.MostInFlight(), parallel);
  if (parallel == 1)
    EXPECT_THAT(Asked(), ElementsAreArray(distinct));  // in list order, as ever
  else
    EXPECT_THAT(Asked(), UnorderedElementsAreArray(distinct));
  std::vector<std::string> listed;
  for (const LookupResult& result : view_.results) {
    listed.push_back(result.name);
    const int i = std::stoi(result.name.substr(1)) - 1;
    EXPECT_EQ(result.count, 1000u + i) << result.name << ": " << Describe(result.failure);
  }
  EXPECT_THAT(listed, UnorderedElementsAreArray(names));
  std::vector<int> expectedProgress(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) expectedProgress[i] = i + 1;
  EXPECT_EQ(view_.progress, expectedProgress);
  EXPECT_TRUE(view_.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Parallel, InFlightTest, testing::Values(1, 4, 8));

// Spellings of one domain pasted while its question is still in flight wait
// for that answer rather than asking again, and each gets a line of its own.
TEST_P(InFlightTest, ADomainSpeltAnotherWayWaitsForItsOneAnswer) {
  const std::map<std::string, std::uint64_t> counts{
      {"bücher.de", 12},   {"EXAMPLE.COM", 34}, {"xn--bcher-kva.de", 12},
      {"example.com", 34}, {"BÜCHER.DE", 12},   {"Example.Com", 34}};
  const std::vector<std::string> names{"bücher.de",   "EXAMPLE.COM", "xn--bcher-kva.de",
                                       "example.com", "BÜCHER.DE",   "Example.Com"};
  service_.Answer("bücher.de", JsonAnswer::Count(12));
  service_.Answer("EXAMPLE.COM", JsonAnswer::Count(34));
  service_.SetDelay(milliseconds(100));
  Run(names, GetParam());

  EXPECT_THAT(Asked(), UnorderedElementsAreArray({"bücher.de", "EXAMPLE.COM"}));
  std::vector<std::string> listed;
  for (const LookupResult& result : view_.results) {
    listed.push_back(result.name);
    EXPECT_EQ(result.count, counts.at(result.name)) << result.name;
  }
  EXPECT_THAT(listed, UnorderedElementsAreArray(names));
  EXPECT_EQ(view_.progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The most a JSON source may have in flight: the service has that many in
// hand at once, never more, and every name its own count.
TEST_F(ParallelRunTest, SixtyFourInFlightAndNeverMore) {
  service_.SetDelay(milliseconds(300));
  const std::vector<std::string> names = Names(150);
  Run(names, 64);
  EXPECT_EQ(service_.MostInFlight(), 64);
  ASSERT_EQ(view_.results.size(), names.size());
  for (const LookupResult& result : view_.results)
    EXPECT_TRUE(result.counted()) << result.name << ": " << Describe(result.failure);
  EXPECT_EQ(service_.Requests().size(), names.size());
  // Three rounds of 300 ms, not 150 questions one after another.
  EXPECT_LT(took_, milliseconds(2000));
}

struct PauseCase {
  const char* name;
  std::vector<JsonAnswer> answers;  // for n3, in turn
  milliseconds backoff;             // when the refusal names no wait
  milliseconds hold;                // the wait every refusal asks for
  int tries;
  std::optional<std::uint64_t> count;
  friend void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
};

class PauseTest : public ParallelRunTest,
                  public testing::WithParamInterface<PauseCase> {};

// A service that asks for a pause asks it of the program: no question goes
// out until the wait is over, and the refused name goes out first.
TEST_P(PauseTest, HoldsBackEveryQuestionUntilTheWaitIsOver) {
  const PauseCase& c = GetParam();
  service_.AnswerInTurn("n3.example", c.answers);
  service_.SetDelay(milliseconds(100));
  LookupSettings settings;
  settings.backoff = {c.backoff};
  Run(Names(12), 4, settings);

  const auto& events = web_.events;
  int refusals = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!events[i].ended || (events[i].status != 429 && events[i].status != 503))
      continue;
    ++refusals;
    // A pause that is not the last try's is followed by the next try of the
    // refused name, and by nothing before its time.
    const auto next = std::find_if(events.begin() + i + 1, events.end(),
                                   [](const auto& e) { return !e.ended; });
    if (refusals == c.tries) continue;
    ASSERT_NE(next, events.end());
    EXPECT_THAT(next->url, HasSubstr("n3.example"));
    EXPECT_GE(next->at - events[i].at, c.hold - milliseconds(5));
  }
  EXPECT_EQ(refusals, c.count ? c.tries - 1 : c.tries);
  const LookupResult& refused = view_.Line("n3.example");
  EXPECT_EQ(refused.tries(), c.tries);
  EXPECT_EQ(refused.count, c.count) << Describe(refused.failure);
  if (!c.count) {
    EXPECT_EQ(refused.failure.kind, LookupFailure::Kind::kRateLimited);
  }
  // The names in flight meanwhile still got their answers.
  ASSERT_EQ(view_.results.size(), 12u);
  for (const LookupResult& result : view_.results)
    if (result.name != "n3.example") {
      EXPECT_TRUE(result.counted()) << result.name;
    }
  EXPECT_EQ(service_.Requests().size(), 11u + c.tries);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PauseTest,
    testing::Values(PauseCase{"RetryAfter",
                              {JsonAnswer::Status(429, {{"Retry-After", "1"}}),
                               JsonAnswer::Count(33)},
                              milliseconds(50),
                              milliseconds(1000),
                              2,
                              33},
                    PauseCase{"BackOffUntilTheTriesAreUsedUp",
                              {JsonAnswer::Status(503)},
                              milliseconds(300),
                              milliseconds(300),
                              3,
                              std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  milliseconds delay;            // before each count is answered
  std::optional<JsonAnswer> n2;  // how n2 is answered at once, if not so
  milliseconds stopAfter;
  int counted;  // lines with a count once stopped
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopTest : public ParallelRunTest, public testing::WithParamInterface<StopCase> {};

// A stop from another thread ends the questions in flight, or the pause,
// at once; the lines found stay and every other name says it was stopped.
TEST_P(StopTest, EndsEveryQuestionAtOnceAndKeepsTheLinesFound) {
  const StopCase& c = GetParam();
  for (const std::string& name : Names(12)) {
    JsonAnswer count = JsonAnswer::Count(7);
    count.delay = c.delay;
    service_.Answer(name, count);
  }
  if (c.n2) service_.Answer("n2.example", *c.n2);
  Clock::time_point stopped;
  std::thread stopper([&] {
    std::this_thread::sleep_for(c.stopAfter);
    stopped = Clock::now();
    view_.stop = true;
    web_.Stop();
  });
  Run(Names(12), 4);
  const auto ended = Clock::now();
  stopper.join();
  EXPECT_LT(ended - stopped, milliseconds(300));
  ASSERT_EQ(view_.results.size(), 12u);
  int counted = 0;
  for (const LookupResult& result : view_.results) {
    if (result.counted()) {
      ++counted;
      EXPECT_TRUE(result.askedAt.has_value()) << result.name;
    } else {
      EXPECT_EQ(Describe(result.failure), "not looked up: stopped") << result.name;
      EXPECT_FALSE(result.askedAt.has_value()) << result.name;
    }
  }
  EXPECT_EQ(counted, c.counted);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    testing::Values(
        // The first four answer at 300 ms, the next four are in flight.
        StopCase{"InFlight", milliseconds(300), std::nullopt, milliseconds(450), 4},
        // n2 is refused at once with a long wait, which holds everything back
        // once n1, n3 and n4 are answered.
        StopCase{"DuringAPause", milliseconds(150),
                 JsonAnswer::Status(429, {{"Retry-After", "30"}}), milliseconds(600), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A name whose answer came before the stop shows it on every line it has,
// the ones the run had not reached yet included: none of them says it was
// not looked up, and F5 has nothing to ask again for it.
TEST_F(ParallelRunTest, AfterAStopEveryAppearanceOfAnAnsweredNameShowsItsAnswer) {
  for (const char* name : {"a.example", "b.example", "c.example"}) {
    JsonAnswer count = JsonAnswer::Count(7);
    count.delay = milliseconds(300);
    service_.Answer(name, count);
  }
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(450));  // a answered, b in flight
    view_.stop = true;
    web_.Stop();
  });
  Run({"a.example", "b.example", "c.example", "A.EXAMPLE", "a.example"}, 1);
  stopper.join();
  ASSERT_EQ(view_.results.size(), 5u);
  std::vector<std::string> lines = view_.lines;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"0007  A.EXAMPLE", "0007  a.example",
                                             "0007  a.example", "????  b.example",
                                             "????  c.example"}));
  EXPECT_EQ(service_.Requests().size(), 2u);
}

// A refused key stops the run at the first refusal to come: n1, n3 and n4
// refuse it before n2, asked earlier, answers; n2 is cut short rather than
// waited for, and so are the refusals still in flight.
TEST_F(ParallelRunTest, TheFirstRefusalToComeCutsTheRestShort) {
  for (const char* refusing : {"n1.example", "n3.example", "n4.example"})
    service_.Answer(refusing, JsonAnswer::Error("Invalid API key.", 401));
  JsonAnswer slow = JsonAnswer::Count(5);
  slow.delay = milliseconds(5000);
  service_.Answer("n2.example", slow);
  service_.SetDelay(milliseconds(200));
  Run(Names(12), 4);

  EXPECT_LT(took_, milliseconds(800));
  ASSERT_EQ(view_.results.size(), 12u);
  std::vector<std::string> refused;
  for (const LookupResult& result : view_.results) {
    // This run's key is "key": the service's words keep it out too.
    const std::string why =
        "the service refused the key: \u201cInvalid API [the key].\u201d";
    if (Describe(result.failure) == why)
      refused.push_back(result.name);
    else
      EXPECT_EQ(Describe(result.failure), "not looked up: " + why)
          << result.name;
  }
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_THAT(refused[0], testing::AnyOf("n1.example", "n3.example", "n4.example"));
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_THAT(view_.errors[0], HasSubstr("11 names were not looked up"));
}

}  // namespace
