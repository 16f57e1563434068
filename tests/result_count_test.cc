#include "lookup/result_count.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lookup/page_source.h"
#include "lookup/search_address.h"
#include "tests/engine_faults.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"
#include "web/download.h"

namespace {

using Kind = EngineAnswer::Kind;

struct ExtractCase {
  const char* name;
  std::string page;
  bool found;
  // Compared only when found is true; otherwise the output must stay as it was.
  std::string count;
  // GoogleTest finds this through the argument's type and prints the case name in a failure
  // message instead of the raw bytes of the struct.
  friend void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }
};

class ExtractResultCountTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractResultCountTest, Extracts) {
  // A marker that no page yields, so a failed extraction that still writes to its output is
  // noticed.
  std::string count = "untouched";
  EXPECT_EQ(ExtractResultCount(GetParam().page, &count), GetParam().found);
  EXPECT_EQ(count, GetParam().found ? GetParam().count : "untouched");
}

// The cases pin down odd behaviour as well as the normal one. The lower-case no-match sentence
// gives "0" even beside a count of 3. Without a bold tag, "Results>>>ab123<" loses the two
// characters "ab" and gives "123". The text is not checked for digits, so " x y " comes back as it
// is and an empty count still counts as found. "Results" with no "<" after it is not found.
INSTANTIATE_TEST_SUITE_P(
    Pages, ExtractResultCountTest,
    testing::Values(
        ExtractCase{
            "OfAbout",
            "x Results <b>1</b> - <b>10</b> of about <b>2340000</b>. Search took ...",
            true, "2340000"},
        ExtractCase{"Of", "Results <b>1</b> - <b>3</b> of <b>3</b>.", true, "3"},
        ExtractCase{"NoMatchWinsOverEverything",
                    "Results <b>1</b> - <b>3</b> of <b>3</b> did not match any documents",
                    true, "0"},
        ExtractCase{"NoMatchIsCaseSensitive",
                    "Did not match any documents Results <b>1</b> - <b>3</b> of <b>3</b>",
                    true, "3"},
        ExtractCase{"LessThanRightAfterBold", "Results <b>1</b> - <b>3</b> of <b><", true,
                    ""},
        ExtractCase{"NoBoldDropsTwoCharacters", "Results>>>ab123<", true, "123"},
        ExtractCase{"CountIsNotChecked", "Results <b>1</b> - <b>3</b> of <b> x y </b>",
                    true, " x y "},
        ExtractCase{"NoResults", "<html>nothing here</html>", false, ""},
        ExtractCase{"ResultsButNoLessThan", "Results 1 - 3 of 3", false, ""},
        ExtractCase{"ResultsAtEnd", "Results", false, ""},
        ExtractCase{"Empty", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
  const char* name;
  std::string domain;
  std::string query;  // what stands between the quotes
  friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class SearchAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(SearchAddressTest, Builds) {
  EXPECT_EQ(SearchAddress("http://www.google.com", GetParam().domain),
            "http://www.google.com/search?hl=en&ie=UTF-8&oe=UTF-8&q=\"" +
                GetParam().query + "\"&btnG=Google+Search");
}

// Encoding works on bytes: a space becomes %20 and a plus %2B, so the two stay distinct, and a
// quote inside the name becomes %22, so it cannot end the quoted phrase. The control case passes
// the length 5 because its zero byte would otherwise end the string. The UTF-8 literal is split
// because the "c" of "cher" would be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, SearchAddressTest,
    testing::Values(AddressCase{"Plain", "example.com", "example.com"},
                    AddressCase{"Unreserved", "a-b_c~d.Z9", "a-b_c~d.Z9"},
                    AddressCase{"Empty", "", ""},
                    AddressCase{"Specials", "a b&c#d+e%f\"g",
                                "a%20b%26c%23d%2Be%25f%22g"},
                    AddressCase{"Control", std::string("a\r\n\0b", 5), "a%0D%0A%00b"},
                    AddressCase{"Utf8",
                                "b\xC3\xBC"
                                "cher.de",
                                "b%C3%BCcher.de"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup against the stand-in engine, with a recorded browser.
class GetResultCountTest : public testing::Test {
 protected:
  // Runs one lookup and keeps its failure for the test to inspect. The failure object is new on
  // each call, so nothing from an earlier lookup in the same test can show up in why_ or failure_.
  std::string Lookup(const std::string& flag, const std::string& domain) {
    std::string count;
    LookupFailure failure;
    lookup_.GetResultCount(flag, domain, count, &failure);
    why_ = Describe(failure);
    failure_ = failure;
    return count;
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  FakeBrowser browser_{ShortLimits()};
  // Must stay below engine_ and browser_: members are initialised in order of declaration, and
  // this one uses both.
  PageLookup lookup_{engine_.Address(), browser_, QuickRetries()};
  std::string why_;
  LookupFailure failure_;

  // Two waits allow three tries, so a name that is refused each time costs about 150 ms of
  // waiting.
  static LookupSettings QuickRetries() {
    LookupSettings settings;
    settings.backoff = {std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    return settings;
  }
};

TEST_F(GetResultCountTest, ReadsTheCountOfTheQuotedName) {
  engine_.AnswerPage("example.com", "2,340,000");
  EXPECT_EQ(Lookup("n", "example.com"), "2340000");
  EXPECT_EQ(why_, "");
  // The raw query still has its quotes, which shows that the engine was asked for the exact
  // phrase.
  EXPECT_EQ(engine_.RawQueries(), std::vector<std::string>{"\"example.com\""});
  EXPECT_EQ(browser_.downloaded,
            std::vector<std::string>{SearchAddress(engine_.Address(), "example.com")});
  // The page stays for whoever wants to look at it.
  EXPECT_EQ(dir_.FileNames(), std::vector<std::string>{"google.html"});
}

TEST_F(GetResultCountTest, NoMatchIsZero) {
  engine_.Answer("nothing.example", {Kind::kNoMatch});
  EXPECT_EQ(Lookup("n", "nothing.example"), "0");
}

TEST_F(GetResultCountTest, OnlyYesFlagsOpenTheBrowserAndTheCountStillFollows) {
  engine_.AnswerPage("example.com", "7");
  // Even "yes" leaves the browser closed: the whole flag has to be "y" or "Y".
  for (const std::string flag : {"n", "", "yes", "N"})
    EXPECT_EQ(Lookup(flag, "example.com"), "7");
  EXPECT_TRUE(browser_.opened.empty());
  for (const std::string flag : {"y", "Y"}) EXPECT_EQ(Lookup(flag, "example.com"), "7");
  const std::string address = SearchAddress(engine_.Address(), "example.com");
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{address, address}));
  // Four lookups without the browser and two with it: each one downloads the page again, though
  // the name is the same.
  EXPECT_EQ(browser_.downloaded.size(), 6u);
}

TEST_F(GetResultCountTest, EncodedNamesArriveWhole) {
  // Unencoded, the "&" would end the query parameter and the "#" would cut off the rest of the
  // address.
  const std::string name = "a b&c#d+e%f\xC3\xBC";
  engine_.AnswerPage(name, "5");
  EXPECT_EQ(Lookup("n", name), "5");
  EXPECT_EQ(engine_.Requests(), std::vector<std::string>{name});
}

class GetResultCountFailureTest : public GetResultCountTest,
                                  public testing::WithParamInterface<EngineFault> {};

// A failed lookup says "????" even though the page of a good earlier lookup
// still lies in google.html.
TEST_P(GetResultCountFailureTest, NeverReportsACountItDidNotRead) {
  engine_.AnswerPage("good.example", "1,234");
  ASSERT_EQ(Lookup("n", "good.example"), "1234");
  EngineAnswer answer = GetParam().answer;
  // The table of faults is built before this test's engine exists, so the consent address gets the
  // engine's real port here.
  if (answer.location.find("/consent") != std::string::npos)
    answer.location = "http://localhost:" + std::to_string(engine_.port()) + "/consent";
  engine_.Answer("bad.example", answer);
  EXPECT_EQ(Lookup("n", "bad.example"), kFailedCount);
  EXPECT_NE(why_.find(GetParam().why), std::string::npos) << why_;
  // Three tries are the first request plus one after each of the two waits in QuickRetries().
  EXPECT_EQ(failure_.tries, GetParam().retried ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, GetResultCountFailureTest,
                         testing::ValuesIn(EngineFaults(0)),
                         [](const auto& info) { return info.param.name; });

TEST_F(GetResultCountTest, RefusedConnectionIsAFailure) {
  // Needs its own lookup, since lookup_ points at the running engine.
  const PageLookup closed("http://127.0.0.1:" + std::to_string(ClosedPort()), browser_);
  std::string count;
  LookupFailure failure;
  closed.GetResultCount("n", "example.com", count, &failure);
  EXPECT_EQ(count, kFailedCount);
  EXPECT_EQ(Describe(failure), "the engine refused the connection");
  // The next name would meet the same closed port, so the failure has to count as blocking.
  EXPECT_TRUE(BlocksLaterNames(failure));
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Without retryAfter the answer has no such header, and the lookup falls back on its own back-off
// times.
EngineAnswer Refusal(int status, const char* retryAfter = nullptr) {
  EngineAnswer answer{Kind::kRaw, "", status, "slow down"};
  if (retryAfter) answer.headers = {{"Retry-After", retryAfter}};
  return answer;
}

class RateLimitTest : public GetResultCountTest,
                      public testing::WithParamInterface<int> {};

// The engine asks to come back in 2 s: the lookup waits that long, asks
// again, and reads the count.
TEST_P(RateLimitTest, WaitsWhatRetryAfterSaysAndAsksAgain) {
  engine_.AnswerInTurn("a.example", {Refusal(GetParam(), "2"), {Kind::kPage, "1,234"}});
  EXPECT_EQ(Lookup("n", "a.example"), "1234");
  EXPECT_EQ(why_, "");
  const auto times = engine_.RequestTimes();
  ASSERT_EQ(times.size(), 2u);
  // The first back-off is only 50 ms, so a gap near 2 s can only come from the header. The lower
  // bound is slightly under 2 s to leave room for measuring at the engine's side.
  EXPECT_GE(times[1] - times[0], milliseconds(1950));
  EXPECT_LT(times[1] - times[0], milliseconds(3000));
}

INSTANTIATE_TEST_SUITE_P(Statuses, RateLimitTest, testing::Values(429, 503));

TEST_F(GetResultCountTest, AnEngineThatKeepsRefusingGetsThreeTriesWithBackOff) {
  engine_.Answer("a.example", Refusal(429));
  EXPECT_EQ(Lookup("n", "a.example"), kFailedCount);
  EXPECT_EQ(why_, "the engine answered HTTP 429 to all 3 tries");
  EXPECT_TRUE(BlocksLaterNames(failure_));
  const auto times = engine_.RequestTimes();
  ASSERT_EQ(times.size(), 3u);
  // Only lower bounds are checked, as a busy machine may make either gap longer.
  EXPECT_GE(times[1] - times[0], milliseconds(50));
  EXPECT_GE(times[2] - times[1], milliseconds(100));
}

TEST_F(GetResultCountTest, ARedirectToTheBlockPageCountsAsARefusal) {
  engine_.AnswerInTurn(
      "a.example", {{Kind::kRedirect, "", 302, "", "/sorry/index"}, {Kind::kPage, "9"}});
  EXPECT_EQ(Lookup("n", "a.example"), "9");
  // One refused request and one repeat: the redirect leads to a new try, not to a final failure.
  EXPECT_EQ(engine_.Requests().size(), 2u);
}

TEST_F(GetResultCountTest, ALongRetryAfterIsCutToTheLongestWait) {
  LookupSettings settings;
  // The header asks for 3600 s, and the lookup may wait 300 ms at most, so the second try has to
  // come after about 300 ms.
  settings.longestWait = milliseconds(300);
  const PageLookup lookup(engine_.Address(), browser_, settings);
  engine_.AnswerInTurn("a.example", {Refusal(429, "3600"), {Kind::kPage, "5"}});
  std::string count;
  const auto start = Clock::now();
  lookup.GetResultCount("n", "a.example", count);
  EXPECT_EQ(count, "5");
  EXPECT_GE(Clock::now() - start, milliseconds(300));
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

// With the browser flag there is no second try, even though Retry-After names a wait of just 1 s.
// The message therefore leaves out the number of tries.
TEST_F(GetResultCountTest, TheBrowserViewAsksOnce) {
  engine_.Answer("a.example", Refusal(429, "1"));
  EXPECT_EQ(Lookup("y", "a.example"), kFailedCount);
  EXPECT_EQ(why_, "the engine answered HTTP 429");
  EXPECT_EQ(engine_.Requests().size(), 1u);
}

TEST_F(GetResultCountTest, StoppingEndsAWaitAtOnce) {
  engine_.Answer("a.example", Refusal(503, "30"));
  std::thread stopper([this] {
    // Gives the lookup time to receive the refusal and begin its wait, so that Stop() arrives in
    // the middle of it.
    std::this_thread::sleep_for(milliseconds(300));
    browser_.Stop();
  });
  const auto start = Clock::now();
  EXPECT_EQ(Lookup("n", "a.example"), kFailedCount);
  // Has to be reached on every path, because destroying a thread that was not joined ends the
  // program. The check before it is therefore an EXPECT, which carries on after a failure.
  stopper.join();
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
  EXPECT_EQ(why_, "stopped");
  // Stopping says nothing about the engine, so it must not be taken as a reason to give up on
  // later names.
  EXPECT_FALSE(BlocksLaterNames(failure_));
  EXPECT_EQ(engine_.Requests().size(), 1u);
}

struct RefusalPageCase {
  const char* name;
  EngineAnswer answer;
  const char* why;
  friend void PrintTo(const RefusalPageCase& c, std::ostream* os) { *os << c.name; }
};

class RefusalPageTest : public GetResultCountTest,
                        public testing::WithParamInterface<RefusalPageCase> {};

// Pages that explain why the engine gives no results say so, and are not
// asked for again: the answer would be the same.
TEST_P(RefusalPageTest, SaysWhyAndAsksOnce) {
  EngineAnswer answer = GetParam().answer;
  // "CONSENT" is a marker in the table, replaced here because the port is known only once the
  // engine runs.
  if (answer.location == "CONSENT")
    answer.location = "http://localhost:" + std::to_string(engine_.port()) + "/consent";
  engine_.Answer("a.example", answer);
  EXPECT_EQ(Lookup("n", "a.example"), kFailedCount);
  EXPECT_EQ(why_, GetParam().why);
  EXPECT_TRUE(BlocksLaterNames(failure_));
  EXPECT_EQ(engine_.Requests().size(), 1u);
}

// Two of these pages arrive with status 200, so the lookup has to recognise them by their text.
// The expected reasons are compared whole, not as fragments.
INSTANTIATE_TEST_SUITE_P(
    Pages, RefusalPageTest,
    testing::Values(
        RefusalPageCase{
            "JavaScript",
            {Kind::kRaw, "", 200,
             "<html><noscript>Please turn on JavaScript to continue"
             "</noscript></html>"},
            "the engine asked for JavaScript, which this program does not run"},
        RefusalPageCase{"ConsentRedirect",
                        {Kind::kRedirect, "", 302, "", "CONSENT"},
                        "the engine asked to accept its cookies first"},
        RefusalPageCase{"UnusualTraffic",
                        {Kind::kRaw, "", 200,
                         "<html><body>Our systems have detected unusual traffic from "
                         "your computer network.</body></html>"},
                        "the engine saw unusual traffic from this network and refused "
                        "to answer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
