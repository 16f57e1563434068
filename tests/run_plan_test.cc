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
