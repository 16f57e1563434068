// What a run says about its cost before it starts, and after it ends.
#include "run/run_plan.h"
#include "run/wait_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(RunPlanText, SaysQuestionsKeptAndSearchesLeft) {
  struct Case {
    RunPlan plan;
    const char* asking;
    const char* confirm;
  };
  const Case cases[] = {
      {{1234, 66, std::nullopt},
       "asking 1,234 names (66 kept)",
       "This run asks serpapi.com 1,234 questions (66 names have kept counts). Go on?"},
      {{1, 1, 958},
       "asking 1 name (1 kept); your account has 958 searches left",
       "This run asks serpapi.com 1 question (1 name has a kept count); your account "
       "has 958 searches left. Go on?"},
      // Fewer searches left than questions: what that costs, plainly.
      {{1000000, 0, 1},
       "asking 1,000,000 names (0 kept); your account has only 1 search left: 999,999 "
       "names would get no count",
       "This run asks serpapi.com 1,000,000 questions (0 names have kept counts); your "
       "account has only 1 search left: 999,999 names would get no count. Go on?"},
      {{120, 0, 50},
       "asking 120 names (0 kept); your account has only 50 searches left: 70 names "
       "would get no count",
       "This run asks serpapi.com 120 questions (0 names have kept counts); your account "
       "has only 50 searches left: 70 names would get no count. Go on?"},
      {{10000, 0, std::nullopt, true},
       "asking 10,000 names (0 kept)",
       "This run asks serpapi.com 10,000 questions (every line is asked again, whatever "
       "it holds). Go on?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AskingLine(c.plan), c.asking);
    EXPECT_EQ(ConfirmText(c.plan, "serpapi.com"), c.confirm);
  }
  for (const auto& [number, text] : std::vector<std::pair<long long, std::string>>{
           {0, "0"},
           {999, "999"},
           {1000, "1,000"},
           {100000, "100,000"},
           {-1234567, "-1,234,567"},
           {std::numeric_limits<long long>::min(), "-9,223,372,036,854,775,808"},
       })
    EXPECT_EQ(Thousands(number), text) << number;
  EXPECT_EQ(TallyText({18, 12}), "18 asked, 12 kept");
  EXPECT_EQ(TallyText({18, 0}), "");
  EXPECT_EQ(TallyText({18, 12, 0, 5}), "18 asked, 12 kept (5 from the team)");
  EXPECT_EQ(TallyText({0, 1200, 0, 1200}), "0 asked, 1,200 kept (1,200 from the team)");
}

// The cost where the source has a price, and how far the account's balance
// goes at it: dollars as $, other currencies by their code, grouped, two
// decimals, and the names a small balance leaves without a count.
TEST(RunPlanText, SaysTheCostAndHowFarTheBalanceGoes) {
  const Price dollars2{20000, "USD"};  // 2.00 USD per 1,000
  const auto plan = [](int questions, int kept, std::optional<Price> price,
                       std::optional<double> balance = std::nullopt,
                       std::optional<long long> left = std::nullopt) {
    RunPlan p{questions, kept, left};
    p.price = std::move(price);
    p.balance = balance;
    return p;
  };
  struct Case {
    RunPlan plan;
    const char* asking;
    const char* confirm;
  };
  const Case cases[] = {
      {plan(1200, 66, dollars2), "asking 1,200 names (66 kept), about $2.40",
       "This run asks api.dataforseo.com 1,200 questions, about $2.40 (66 names have kept "
       "counts). Go on?"},
      {plan(1200, 66, dollars2, 43.10),
       "asking 1,200 names (66 kept), about $2.40; your balance is $43.10, enough for "
       "about 21,550 questions",
       "This run asks api.dataforseo.com 1,200 questions, about $2.40 (66 names have kept "
       "counts); your balance is $43.10, enough for about 21,550 questions. Go on?"},
      // A balance short of the run: what it costs the list, plainly.
      {plan(1200, 0, dollars2, 1.00),
       "asking 1,200 names (0 kept), about $2.40; your balance is $1.00, enough for "
       "about 500 questions: 700 names would get no count",
       "This run asks api.dataforseo.com 1,200 questions, about $2.40 (0 names have kept "
       "counts); your balance is $1.00, enough for about 500 questions: 700 names would "
       "get no count. Go on?"},
      // 0.3 read from JSON is a hair below 0.3: it still buys 500 at 0.60.
      {plan(500, 0, Price{6000, "USD"}, 0.3),
       "asking 500 names (0 kept), about $0.30; your balance is $0.30, enough for about "
       "500 questions",
       "This run asks api.dataforseo.com 500 questions, about $0.30 (0 names have kept "
       "counts); your balance is $0.30, enough for about 500 questions. Go on?"},
      {plan(2000000, 0, Price{5750, "EUR"}, 1234567.891),
       "asking 2,000,000 names (0 kept), about 1,150.00 EUR; your balance is "
       "1,234,567.89 EUR, enough for about 2,147,074,593 questions",
       "This run asks api.dataforseo.com 2,000,000 questions, about 1,150.00 EUR (0 names "
       "have kept counts); your balance is 1,234,567.89 EUR, enough for about "
       "2,147,074,593 questions. Go on?"},
      // A few questions at a small price cost something, if under a cent.
      {plan(3, 0, Price{6000, "USD"}), "asking 3 names (0 kept), under $0.01",
       "This run asks api.dataforseo.com 3 questions, under $0.01 (0 names have kept "
       "counts). Go on?"},
      // A balance with no price: its amount alone, with no currency to name.
      {plan(10, 0, std::nullopt, 43.1, 958),
       "asking 10 names (0 kept); your account has 958 searches left; your balance is "
       "43.10",
       "This run asks api.dataforseo.com 10 questions (0 names have kept counts); your "
       "account has 958 searches left; your balance is 43.10. Go on?"},
      // Free questions cost nothing and any balance buys them all.
      {plan(10, 0, Price{0, "USD"}, 5), "asking 10 names (0 kept), about $0.00; your balance is $5.00",
       "This run asks api.dataforseo.com 10 questions, about $0.00 (0 names have kept "
       "counts); your balance is $5.00. Go on?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AskingLine(c.plan), c.asking);
    EXPECT_EQ(ConfirmText(c.plan, "api.dataforseo.com"), c.confirm);
  }
  EXPECT_EQ(MoneyText(-1.5, "USD"), "-$1.50");
  EXPECT_EQ(MoneyText(1000, "GBP"), "1,000.00 GBP");
}

// The settings file's price: an amount of at most four decimals, a blank
// and a three-letter code; written back as it was read.
TEST(PriceText, ReadsTheWrittenFormAndNothingElse) {
  const std::pair<const char*, std::optional<Price>> cases[] = {
      {"2.00 USD", Price{20000, "USD"}},
      {"0.60 USD", Price{6000, "USD"}},
      {" 0.575   eur ", Price{5750, "EUR"}},
      {"3 GBP", Price{30000, "GBP"}},
      {"999999.9999 USD", Price{9999999999, "USD"}},
      {"2,00 USD", std::nullopt},
      {"2.00", std::nullopt},
      {"USD 2.00", std::nullopt},
      {"$2.00", std::nullopt},
      {"2.00USD", std::nullopt},
      {"2.00 US", std::nullopt},
      {"2.00 USDX", std::nullopt},
      {"2.00001 USD", std::nullopt},
      {"1000000 USD", std::nullopt},
      {".5 USD", std::nullopt},
      {"-2.00 USD", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, price] : cases) EXPECT_EQ(PriceFrom(text), price) << text;
  for (const char* text : {"2.00 USD", "0.575 EUR", "3.00 GBP", "0.0001 USD"})
    EXPECT_EQ(PriceText(*PriceFrom(text)), text);
}

// Kept counts answer from a map, so a run can be planned and then run.
class MapKept : public KeptCounts {
 public:
  std::optional<LookupResult> Kept(const std::string& name) override {
    ++asked;
    if (name.starts_with("kept")) {
      LookupResult r;
      r.name = name;
      r.count = 5;
      r.countText = std::to_string(*r.count);
      r.kept = true;
      return r;
    }
    return std::nullopt;
  }
  void Keep(const LookupResult& answer) override { kept.push_back(answer.name); }
  int asked = 0;
  std::vector<std::string> kept;
};

TEST(PlannedRun, CountsEachNameOnceAndAsksTheStoreOnce) {
  MapKept store;
  PlannedRun planned(&store, {"kept1", "new1", "kept1", "kept2", "new1", "new2"});
  EXPECT_EQ(planned.plan().questions, 2);
  EXPECT_EQ(planned.plan().kept, 2);
  EXPECT_EQ(store.asked, 4);
  EXPECT_TRUE(planned.Kept("kept2"));
  EXPECT_FALSE(planned.Kept("new1"));
  EXPECT_EQ(store.asked, 4);  // from memory
  LookupResult answer;
  answer.name = "new1";
  planned.Keep(answer);
  EXPECT_EQ(store.kept, std::vector<std::string>{"new1"});

  PlannedRun none(nullptr, {"a", "b", "a"});
  EXPECT_EQ(none.plan().questions, 2);
  EXPECT_EQ(none.plan().kept, 0);
  // Spellings of one domain are one question, as the run asks them.
  PlannedRun spellings(nullptr, {"alpha-shop.com", "ALPHA-SHOP.COM", "b\xc3\xbc" "cher.de",
                                 "xn--bcher-kva.de", "Two Words", "two words"});
  EXPECT_EQ(spellings.plan().questions, 4);
}

// A wait says whose it is: the engine's, or the keyed service's by its
// host, never "the engine" for a service; an hour's wait in minutes.
TEST(WaitText, NamesTheServiceAndWhatItWaitsFor) {
  const struct {
    int seconds;
    WaitCause cause;
    std::string host, text;
  } cases[] = {
      {30, WaitCause::kPause, "", "waiting 30 s for the engine"},
      {4, WaitCause::kPause, "serpapi.com", "waiting 4 s for serpapi.com"},
      {3541, WaitCause::kHourlyLimit, "serpapi.com",
       "waiting 60 min for serpapi.com's hourly limit"},
      {119, WaitCause::kHourlyLimit, "serpapi.com",
       "waiting 119 s for serpapi.com's hourly limit"},
      {121, WaitCause::kHourlyLimit, "serpapi.com",
       "waiting 3 min for serpapi.com's hourly limit"},
      {3, WaitCause::kPace, "api.dataforseo.com",
       "waiting 3 s to keep the pace set for api.dataforseo.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(WaitText(c.seconds, c.cause, c.host), c.text);
}

}  // namespace
