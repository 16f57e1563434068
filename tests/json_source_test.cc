// The keyed JSON count source through the lookup's rules, against the
// stand-in JSON service on loopback: what each kind of answer gives, where
// the key travels, and that it never reaches a reason, a message or the
// browser.
#include "lookup/json_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>

#include "run/batch_run.h"
#include "lookup/result_count.h"
#include "lookup/search_address.h"
#include "tests/memory_view.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_tls.h"
#include "tests/test_util.h"
#include "textfiles/file_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::HasSubstr;
using testing::Not;

// Only unreserved characters, so that it travels unencoded and a search for
// it finds every copy.
constexpr char kKey[] = "sk-Secr3t_key-7f2c9a";
constexpr char kCountPointer[] = "/search_information/total_results";
// The engine whose page a person is shown; only ever handed to the recorded
// browser, never asked.
constexpr char kPageEngine[] = "http://127.0.0.1:9";

// With SerpApi's signs of a search that found nothing.
JsonSourceSettings KeyInQuery(const std::string& service) {
  JsonSourceSettings settings{service + "/search.json?q={query}&api_key={key}",
                              kCountPointer, ""};
  settings.noResults = {{"hasn't returned any results"},
                        "/search_information/organic_results_state",
                        "Fully empty"};
  return settings;
}

JsonSourceSettings KeyInHeader(const std::string& service, const std::string& header) {
  return {service + "/search.json?q={query}", kCountPointer, header};
}

// The source and a lookup over it, as a run makes them.
struct JsonLookup {
  JsonLookup(JsonSourceSettings settings, WebOperations& web, LookupSettings rules = {})
      : source(std::move(settings), kKey, kPageEngine), lookup(source, web, rules) {}
  JsonCountSource source;
  ResultCountLookup lookup;
};

LookupSettings QuickRetries() {
  LookupSettings settings;
  settings.backoff = {milliseconds(50), milliseconds(100)};
  return settings;
}

void ExpectNoKey(const std::string& text) { EXPECT_THAT(text, Not(HasSubstr(kKey))); }

// Pastes n1.example ... n`count`.example into `view`, each answered by
// `service` with `answer`.
void PasteNamesAnswered(MemoryView& view, StandInJsonService& service, int count,
                        const JsonAnswer& answer) {
  for (int i = 1; i <= count; ++i) {
    const std::string name = "n" + std::to_string(i) + ".example";
    view.input += name + "\n";
    service.Answer(name, answer);
  }
}

class JsonSourceTest : public testing::Test {
 protected:
  LookupResult Look(const std::string& name, const std::string& flag = "n") {
    const auto start = Clock::now();
    LookupResult result = json_.lookup.Look(flag, name);
    took_ = Clock::now() - start;
    ExpectNoKey(Describe(result.failure));
    for (const std::string& address : browser_.opened) ExpectNoKey(address);
    return result;
  }
  StandInJsonService service_;
  FakeBrowser browser_{ShortLimits()};
  JsonLookup json_{KeyInQuery(service_.Address()), browser_, QuickRetries()};
  Clock::duration took_{};
};

struct AnswerCase {
  const char* name;
  std::vector<JsonAnswer> answers;  // in turn, the last one for good
  std::string countText;
  std::optional<std::uint64_t> count;
  std::string why;  // part of the reason; empty when a count is read
  bool blocks;
  int tries;
  milliseconds atLeast{0};  // the least the lookup must take
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class JsonAnswerTest : public JsonSourceTest,
                       public testing::WithParamInterface<AnswerCase> {};

TEST_P(JsonAnswerTest, GivesTheRecord) {
  const AnswerCase& c = GetParam();
  service_.AnswerInTurn("a.example", c.answers);
  const LookupResult result = Look("a.example");
  EXPECT_EQ(result.name, "a.example");
  EXPECT_EQ(result.countText, c.countText);
  EXPECT_EQ(result.count, c.count);
  if (c.why.empty())
    EXPECT_FALSE(result.failure) << Describe(result.failure);
  else
    EXPECT_THAT(Describe(result.failure), HasSubstr(c.why));
  EXPECT_EQ(BlocksLaterNames(result.failure), c.blocks);
  EXPECT_EQ(result.tries(), c.tries);
  EXPECT_EQ(service_.Requests().size(), static_cast<std::size_t>(c.tries));
  EXPECT_GE(took_, c.atLeast);
  EXPECT_LT(took_, c.atLeast + milliseconds(1500));
}

JsonAnswer Slow(JsonAnswer answer, milliseconds delay) {
  answer.delay = delay;
  return answer;
}

const std::vector<std::pair<std::string, std::string>> kRetryAfterOne = {
    {"Retry-After", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Answers, JsonAnswerTest,
    testing::Values(
        AnswerCase{
            "Integer", {JsonAnswer::Count(2340000)}, "2340000", 2340000, "", false, 1},
        AnswerCase{"Zero", {JsonAnswer::Count(0)}, "0", 0, "", false, 1},
        AnswerCase{
            "DigitGroups", {JsonAnswer::CountText("1,234")}, "1234", 1234, "", false, 1},
        AnswerCase{"NoCountMember",
                   {JsonAnswer::NoCount()},
                   kFailedCount,
                   std::nullopt,
                   "the answer held no count",
                   false,
                   1},
        // An error status is no count, whatever its body holds.
        AnswerCase{"CountInAnErrorAnswer",
                   {{500, StandInJsonService::CountBody("12")}},
                   kFailedCount,
                   std::nullopt,
                   "the answer held no count",
                   false,
                   1},
        AnswerCase{"ErrorMember",
                   {JsonAnswer::Error("Unsupported engine parameter.")},
                   kFailedCount,
                   std::nullopt,
                   "the service answered: \u201cUnsupported engine parameter.\u201d",
                   false,
                   1},
        AnswerCase{"KeyRefused401",
                   {JsonAnswer::Status(401)},
                   kFailedCount,
                   std::nullopt,
                   "the service refused the key",
                   true,
                   1},
        AnswerCase{"KeyRefused403",
                   {JsonAnswer::Status(403)},
                   kFailedCount,
                   std::nullopt,
                   "the service refused the key",
                   true,
                   1},
        AnswerCase{"QuotaUsed402",
                   {JsonAnswer::Error("Your account has run out of searches.", 402)},
                   kFailedCount,
                   std::nullopt,
                   "the service says the quota is used up",
                   true,
                   1},
        AnswerCase{"RetryAfterIsWaitedOut",
                   {JsonAnswer::Status(429, kRetryAfterOne), JsonAnswer::Count(77)},
                   "77",
                   77,
                   "",
                   false,
                   2,
                   milliseconds(950)},
        AnswerCase{"KeepsAskingForAPause",
                   {JsonAnswer::Status(503)},
                   kFailedCount,
                   std::nullopt,
                   "the service asked to slow down (HTTP 503) at each of 3 tries",
                   true,
                   3,
                   milliseconds(150)},
        AnswerCase{"AskedToSlowDown",
                   {JsonAnswer::Status(429)},
                   kFailedCount,
                   std::nullopt,
                   "the service asked to slow down (HTTP 429) at each of 3 tries",
                   true,
                   3,
                   milliseconds(150)},
        // A pause that says the account is used up is not waited out.
        AnswerCase{
            "QuotaUsedOn429",
            {JsonAnswer::Error("Your account has run out of searches.", 429)},
            kFailedCount,
            std::nullopt,
            "the service says the quota is used up: \u201cYour account has run out "
            "of searches.\u201d",
            true,
            1},
        AnswerCase{"CreditsUsedOn503",
                   {JsonAnswer::Error("Insufficient funds: buy more credits.", 503)},
                   kFailedCount,
                   std::nullopt,
                   "\u201cInsufficient funds: buy more credits.\u201d",
                   true,
                   1},
        AnswerCase{"QuotaInPlainWordsOn429",
                   {{429, "You have run out of searches for this month."}},
                   kFailedCount,
                   std::nullopt,
                   "the service says the quota is used up",
                   true,
                   1},
        // A search that found nothing is the most useful answer of all.
        AnswerCase{
            "NothingFoundInTheErrorWords",
            {{200, R"({"error": "Google hasn't returned any results for this query."})"}},
            "0",
            0,
            "",
            false,
            1},
        AnswerCase{
            "NothingFoundAsTheResultsState",
            {{200,
              R"({"search_information": {"organic_results_state": "Fully empty"}})"}},
            "0",
            0,
            "",
            false,
            1},
        AnswerCase{
            "OtherResultsStateIsNoCount",
            {{200,
              R"({"search_information": {"organic_results_state": "Some results"}})"}},
            kFailedCount,
            std::nullopt,
            "the answer held no count",
            false,
            1},
        AnswerCase{"NotJson",
                   {JsonAnswer::NotJson()},
                   kFailedCount,
                   std::nullopt,
                   "the service's answer is not JSON",
                   false,
                   1},
        AnswerCase{"SlowButWithinTheLimits",
                   {Slow(JsonAnswer::Count(5), milliseconds(400))},
                   "5",
                   5,
                   "",
                   false,
                   1,
                   milliseconds(400)},
        AnswerCase{"Stall",
                   {JsonAnswer::Stall()},
                   kFailedCount,
                   std::nullopt,
                   "no answer within 1 s",
                   true,
                   1,
                   milliseconds(950)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonSourceTest, TheKeyTravelsInTheQueryWhenTheAddressAsksForIt) {
  service_.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  const LookupResult result = Look("a b&c.example");
  EXPECT_EQ(result.count, StandInEngine::DefaultCount("a b&c.example"));
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "a b&c.example");
  EXPECT_THAT(requests[0].target,
              HasSubstr("q=%22a%20b%26c.example%22&api_key=" + std::string(kKey)));
  for (const auto& [field, value] : requests[0].headers) ExpectNoKey(value);
}

TEST_F(JsonSourceTest, WithAKeyHeaderTheKeyTravelsThereAndNotInTheTarget) {
  service_.RequireKey(kKey, StandInJsonService::KeyIn::kHeader, "X-Api-Key");
  const JsonLookup json(KeyInHeader(service_.Address(), "X-Api-Key"), browser_);
  const LookupResult result = json.lookup.Look("n", "a.example");
  EXPECT_FALSE(result.failure) << Describe(result.failure);
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-Api-Key"), kKey);
  ExpectNoKey(requests[0].target);
}

TEST_F(JsonSourceTest, ARedirectIsNeverFollowed) {
  StandInJsonService elsewhere;
  service_.Answer(
      "a.example",
      {302,
       "",
       {{"Location", elsewhere.Address() + "/search.json?q=a&api_key=" + kKey}}});
  const LookupResult result = Look("a.example");
  EXPECT_EQ(result.countText, kFailedCount);
  EXPECT_THAT(Describe(result.failure),
              HasSubstr("another address, which is not followed"));
  EXPECT_EQ(service_.Requests().size(), 1u);
  EXPECT_TRUE(elsewhere.Requests().empty());
}

// A person sees the engine's own page, never the service's keyed address, and
// the view asks once even when the service asks for a pause.
TEST_F(JsonSourceTest, TheViewOpensTheEnginesPageAndAsksOnce) {
  service_.Answer("a.example", JsonAnswer::Count(42));
  service_.Answer("b.example", JsonAnswer::Status(429, kRetryAfterOne));
  EXPECT_EQ(Look("a.example", "y").count, 42u);
  const LookupResult refused = Look("b.example", "y");
  EXPECT_EQ(refused.countText, kFailedCount);
  EXPECT_EQ(refused.tries(), 1);
  EXPECT_EQ(service_.Requests().size(), 2u);
  EXPECT_EQ(browser_.opened,
            (std::vector<std::string>{SearchAddress(kPageEngine, "a.example"),
                                      SearchAddress(kPageEngine, "b.example")}));
  for (const std::string& address : browser_.opened)
    EXPECT_THAT(address, Not(HasSubstr(service_.Address())));
}

// Services quote the key they refuse; the reason the user reads never does.
TEST_F(JsonSourceTest, AKeyTheServiceQuotesIsLeftOutOfTheReason) {
  const std::string quoting = std::string("the key ") + kKey + " is not valid";
  const std::vector<JsonAnswer> answers = {
      JsonAnswer::Error(quoting),
      JsonAnswer::Error(quoting, 400),
      JsonAnswer::Error("quota used up for key " + std::string(kKey), 402),
      {400, "{\"message\":\"" + quoting + "\"}"},
  };
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string name = "n" + std::to_string(i) + ".example";
    service_.Answer(name, answers[i]);
    const LookupResult result = Look(name);  // checks the key is left out
    EXPECT_THAT(Describe(result.failure), HasSubstr("[the key]")) << name;
  }
}

class JsonOverTlsTest : public testing::Test {
 protected:
  LookupResult LookWith(DownloadLimits limits) {
    FakeBrowser browser(limits);
    const JsonLookup json(KeyInQuery(service_.Address()), browser);
    return json.lookup.Look("n", "a.example");
  }
  TestCertificates certs_;
  StandInJsonService service_{certs_.server().certFile, certs_.server().keyFile};
};

TEST_F(JsonOverTlsTest, CountsWhenTheAuthorityIsTrusted) {
  DownloadLimits limits = ShortLimits();
  limits.caFile = certs_.caFile();
  const LookupResult result = LookWith(limits);
  EXPECT_FALSE(result.failure) << Describe(result.failure);
  EXPECT_EQ(result.count, StandInEngine::DefaultCount("a.example"));
}

TEST_F(JsonOverTlsTest, AnUntrustedCertificateStopsLaterNamesToo) {
  const LookupResult result = LookWith(ShortLimits());
  EXPECT_EQ(result.countText, kFailedCount);
  EXPECT_EQ(result.failure.download, DownloadOutcome::Kind::kCertificate);
  EXPECT_THAT(Describe(result.failure),
              HasSubstr("the server's certificate could not be verified"));
  ExpectNoKey(Describe(result.failure));
  EXPECT_TRUE(BlocksLaterNames(result.failure));
  EXPECT_TRUE(service_.Requests().empty());
}

// A refused key is the service's word for every later name too: however
// long the list, the run stops at the first refusal and says so once, the
// last name of a list included.
TEST_F(JsonSourceTest, ARefusedKeyStopsTheRunAtTheFirstNameWithOneMessage) {
  for (const int names : {1, 2, 5}) {
    SCOPED_TRACE(names);
    StandInJsonService service;
    JsonCountSource source(KeyInQuery(service.Address()), kKey, kPageEngine);
    ResultCountLookup lookup(source, browser_);
    ScopedWorkDir dir;
    FileService files;
    MemoryView view;
    PasteNamesAnswered(view, service, names,
                       JsonAnswer::Error("Invalid API key " + std::string(kKey), 401));
    const RunOutcome outcome = RunBatch(view, lookup, files);
    EXPECT_EQ(outcome.end, RunOutcome::End::kKeyRefused);
    EXPECT_EQ(service.Requests().size(), 1u);
    ASSERT_EQ(view.results.size(), static_cast<std::size_t>(names));
    for (int i = 0; i < names; ++i) {
      EXPECT_EQ(view.results[i].countText, kFailedCount);
      // The service's words name what it refused, the key itself masked.
      const std::string refused =
          "the service refused the key: \u201cInvalid API key [the key]\u201d";
      EXPECT_EQ(view.reasons[i], i < 1 ? refused : "not looked up: " + refused);
      ExpectNoKey(view.reasons[i]);
    }
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_THAT(view.errors[0],
                testing::StartsWith("The count service refused the key: \u201cInvalid API "
                                    "key [the key]\u201d [check key]"));
    if (names > 1) {
      EXPECT_THAT(view.errors[0],
                  HasSubstr(std::to_string(names - 1) +
                            (names == 2 ? " name was not looked up" : " names were not looked up")));
    }
    ExpectNoKey(view.errors[0]);
    EXPECT_TRUE(browser_.opened.empty());
    EXPECT_TRUE(dir.FileNames().empty());
  }
}

// A server error with an HTML page is the service failing, not an answer
// that is not JSON; failing on three names in a row stops the run, as an
// engine that cannot be had does.
TEST_F(JsonSourceTest, AServerErrorPageIsTheServiceFailing) {
  ScopedWorkDir dir;
  FileService files;
  MemoryView view;
  JsonAnswer failing;
  failing.status = 500;
  failing.body = "<html><body>Internal Server Error</body></html>";
  PasteNamesAnswered(view, service_, 5, failing);
  const RunOutcome outcome = RunBatch(view, json_.lookup, files);
  EXPECT_EQ(outcome.end, RunOutcome::End::kWall);
  EXPECT_EQ(service_.Requests().size(), 3u);
  ASSERT_EQ(view.reasons.size(), 5u);
  EXPECT_EQ(view.reasons[0], "the service failed (HTTP 500)");
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_THAT(view.errors[0], testing::StartsWith("The count service kept failing (HTTP 500)."));
  EXPECT_THAT(view.errors[0], HasSubstr("2 names were not looked up"));
}

// A used-up account answers every name alike: the run stops at its first
// answer, without a wait or a second try, and says so in the service's
// words.
TEST_F(JsonSourceTest, AUsedUpQuotaStopsTheRunAtOnceQuotingTheService) {
  for (const int inFlight : {1, 4}) {
    SCOPED_TRACE(inFlight);
    StandInJsonService service;
    FakeBrowser browser{ShortLimits()};
    JsonCountSource source(KeyInQuery(service.Address()), kKey, kPageEngine, inFlight);
    // Any wait would take two seconds.
    LookupSettings rules;
    rules.backoff = {milliseconds(2000)};
    ResultCountLookup lookup(source, browser, rules);
    ScopedWorkDir dir;
    FileService files;
    MemoryView view;
    PasteNamesAnswered(view, service, 6,
                       JsonAnswer::Error("Your account has run out of searches.", 429));
    const auto start = Clock::now();
    RunBatch(view, lookup, files);
    EXPECT_LT(Clock::now() - start, milliseconds(1500)) << "a pause was waited out";
    // Each name asked once; with several in flight, more were under way
    // when the first answer came. Those may still reach the service after
    // the run has ended, so the requests are read once.
    const auto requests = service.Requests();
    std::set<std::string> asked;
    for (const auto& request : requests) asked.insert(request.name);
    EXPECT_EQ(asked.size(), requests.size());
    if (inFlight == 1) {
      EXPECT_EQ(asked.size(), 1u);
    }
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_THAT(view.errors[0],
                testing::StartsWith("The count service says the quota is used up: "
                                    "\u201cYour account has run out of searches.\u201d"));
    EXPECT_THAT(view.errors[0], Not(HasSubstr("engine")));
  }
}

// A service that only asks to slow down is told as such, not as an engine.
TEST_F(JsonSourceTest, AServiceThatKeepsAskingToSlowDownStopsTheRunInItsOwnWords) {
  ScopedWorkDir dir;
  FileService files;
  MemoryView view;
  PasteNamesAnswered(view, service_, 4, JsonAnswer::Status(429));
  RunBatch(view, json_.lookup, files);
  EXPECT_EQ(service_.Requests().size(), 9u);  // three names, three tries each
  ASSERT_EQ(view.reasons.size(), 4u);
  EXPECT_EQ(view.reasons[0], "the service asked to slow down (HTTP 429) at each of 3 tries");
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_THAT(view.errors[0],
              testing::StartsWith("The count service kept asking to slow down (HTTP 429), "
                                  "even after waiting."));
  EXPECT_THAT(view.errors[0], Not(HasSubstr("engine")));
}

}  // namespace

// A quoted key is masked once per place it appears, whatever it looks like:
// a key that the mask itself holds must not loop forever.
namespace {

struct QuotedKeyCase {
  const char* name;
  std::string key;
  std::string message;  // the service's error words
  std::string shown;    // what the line's reason quotes
  friend void PrintTo(const QuotedKeyCase& c, std::ostream* os) { *os << c.name; }
};

class QuotedKeyTest : public testing::TestWithParam<QuotedKeyCase> {};

TEST_P(QuotedKeyTest, IsMaskedEveryTime) {
  const QuotedKeyCase& c = GetParam();
  JsonSourceSettings settings;
  settings.address = "https://api.example/search?q={query}";
  settings.countPointer = "/total";
  const JsonCountSource source(settings, c.key, "https://www.example");
  DownloadOutcome answer;
  answer.status = 200;
  answer.body = "{\"error\":\"" + c.message + "\"}";
  const SourceReading reading = source.Read(answer);
  ASSERT_EQ(reading.kind, SourceReading::Kind::kProblem);
  EXPECT_EQ(reading.problem.reason, "the service answered: \u201c" + c.shown + "\u201d");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuotedKeyTest,
    testing::Values(QuotedKeyCase{"Twice", "s3cr3t", "bad key s3cr3t, not s3cr3t",
                                  "bad key [the key], not [the key]"},
                    // Keys the stand-in itself holds: each is masked once, and the
                    // reading ends.
                    QuotedKeyCase{"AWordOfTheStandIn", "key", "Bad request for key",
                                  "Bad request for [the key]"},
                    QuotedKeyCase{"ALetterOfTheStandIn", "e", "use e",
                                  "us[the key] [the key]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
