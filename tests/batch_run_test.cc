// The batch run on a view in memory: pasted text of every awkward kind comes
// out as the right names and searches, an engine that cannot be had stops the
// run, and nothing is left behind.
#include "run/batch_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "results/result_line.h"
#include "lookup/result_count.h"
#include "tests/memory_view.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"

namespace {

using testing::ElementsAre;

class BadInputTest : public testing::Test {
 protected:
  void Run(const std::string& input) {
    view_.input = input;
    RunBatch(view_, lookup_, lookup_.files());
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_TRUE(dir_.FileNames().empty());
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  FakeBrowser browser_{ShortLimits()};
  PageLookup lookup_{engine_.Address(), browser_};
  MemoryView view_;
};

TEST_F(BadInputTest, ControlBytesAndInvalidUtf8ReachTheEngineUnchanged) {
  const std::string nul("a\0b.example\x01\x7f", 13);
  const std::string invalid = "\xff\xfe.example";
  const std::string cut = "b\xc3.example";
  Run(nul + "\n" + invalid + "\r" + cut + "\n");
  EXPECT_THAT(view_.names, ElementsAre(nul, invalid, cut));
  EXPECT_EQ(engine_.Requests(), view_.names);
  EXPECT_EQ(view_.lines.size(), 3u);
}

// The outcome holds the run's lines, as records, unless the face keeps them
// itself; the face is told of every line either way.
TEST_F(BadInputTest, TheOutcomeHoldsTheLinesUnlessTheFaceKeepsThem) {
  view_.input = "a.example\nb.example\n";
  RunOutcome outcome = RunBatch(view_, lookup_, lookup_.files());
  EXPECT_EQ(outcome.end, RunOutcome::End::kFinished);
  ASSERT_EQ(outcome.lines.size(), 2u);
  EXPECT_EQ(outcome.lines[0].name, view_.results[0].name);
  EXPECT_EQ(outcome.tally.asked, 2);

  MemoryView keeping;
  keeping.keepsLines = true;
  keeping.input = "c.example\n";
  outcome = RunBatch(keeping, lookup_, lookup_.files());
  EXPECT_TRUE(outcome.lines.empty());
  EXPECT_EQ(keeping.results.size(), 1u);
  EXPECT_EQ(outcome.tally.asked, 1);
}

// A run the face declines asks nothing and lists nothing; its names stay.
TEST_F(BadInputTest, ADeclinedRunAsksNothing) {
  view_.input = "a.example\nb.example\n";
  view_.goAhead = false;
  const RunOutcome outcome = RunBatch(view_, lookup_, lookup_.files());
  EXPECT_EQ(outcome.end, RunOutcome::End::kDeclined);
  EXPECT_TRUE(engine_.Requests().empty());
  EXPECT_TRUE(view_.results.empty());
  EXPECT_EQ(view_.names.size(), 2u);
  EXPECT_TRUE(dir_.FileNames().empty());
}

TEST_F(BadInputTest, NamesWithQueryCharactersAreSearchedWhole) {
  Run("a&b.example, c#d.example\ne%f.example\ng+h.example\n1. i j.example k\nb\xc3\xbc"
      "cher.de");
  // A name with a blank in it comes down to its first domain-like word.
  EXPECT_THAT(view_.names, ElementsAre("a&b.example", "c#d.example", "e%f.example",
                                       "g+h.example", "j.example",
                                       "b\xc3\xbc"
                                       "cher.de"));
  EXPECT_EQ(engine_.Requests(), view_.names);
  for (const std::string& line : view_.lines)
    EXPECT_THAT(line, testing::Not(testing::StartsWith("????")));
}

TEST_F(BadInputTest, AMegabyteLineIsOneFailedName) {
  const std::string huge = std::string(1 << 20, 'x') + ".example";
  Run("a.example\n" + huge + "\nb.example");
  ASSERT_EQ(view_.names.size(), 3u);
  EXPECT_EQ(view_.names[1], huge);
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "b.example"));
  EXPECT_THAT(view_.lines, testing::Contains("????  " + huge));
}

TEST_F(BadInputTest, AHundredThousandBlankLinesAreNoNames) {
  Run(std::string(100000, '\n') + "a.example" + std::string(100000, '\n'));
  EXPECT_THAT(view_.names, ElementsAre("a.example"));
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example"));
}

TEST_F(BadInputTest, AnUnclosedQuoteRunsToTheEnd) {
  Run("a.example\n\"b.example, c.example\nd.example");
  // Up to the end of the saved file, whose own line end comes with it; a
  // name that still holds blanks then comes down to its first domain.
  EXPECT_THAT(view_.names, ElementsAre("a.example", "b.example"));
  EXPECT_EQ(engine_.Requests(), view_.names);
}

// One domain spelt several ways in a paste is asked once, whatever the case
// or the form of its labels; every appearance keeps a line in its own
// spelling with that one count. Names that are not domain-like are compared
// as they are.
TEST_F(BadInputTest, ADomainSpeltSeveralWaysIsAskedOnce) {
  const std::vector<std::vector<std::string>> domains{
      {"EXAMPLE-SHOP.COM", "example-shop.com", "Example-Shop.com"},
      {"bücher.de", "xn--bcher-kva.de", "BÜCHER.DE", "XN--BCHER-KVA.DE",
       "bu\u0308cher.de"},
      {"straße.de"},
      {"strasse.de"},
      {"a&b.com"},
      {"A&B.COM"}};
  // Spellings of a domain come far apart and close together.
  const std::vector<std::string> pasted{
      "EXAMPLE-SHOP.COM", "bücher.de",        "xn--bcher-kva.de", "straße.de",
      "strasse.de",       "example-shop.com", "a&b.com",          "A&B.COM",
      "BÜCHER.DE",        "XN--BCHER-KVA.DE", "Example-Shop.com", "bu\u0308cher.de"};
  std::string paste;
  for (const std::string& name : pasted) paste += name + "\n";
  Run(paste);

  EXPECT_EQ(view_.names, pasted);
  EXPECT_THAT(engine_.Requests(),
              ElementsAre("EXAMPLE-SHOP.COM", "bücher.de", "straße.de", "strasse.de",
                          "a&b.com", "A&B.COM"));
  ASSERT_EQ(view_.results.size(), pasted.size());
  for (std::size_t i = 0; i < pasted.size(); ++i)
    EXPECT_EQ(view_.results[i].name, pasted[i]);
  for (const std::vector<std::string>& spellings : domains)
    for (const std::string& spelling : spellings)
      EXPECT_EQ(view_.Line(spelling).count,
                static_cast<std::uint64_t>(StandInEngine::DefaultCount(spellings[0])))
          << spelling;
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

std::string Pasted(int names) {
  std::string text;
  for (int i = 1; i <= names; ++i) text += "n" + std::to_string(i) + ".example\n";
  return text;
}

class WallTest : public testing::Test {
 protected:
  // Runs over `names` names against `engine`, and checks what every run
  // that meets a wall gives: three lines that say why, the rest "????" and
  // not looked up, one message, and nothing left behind.
  void RunAgainst(const std::string& engine, int names) {
    LookupSettings quick;
    quick.backoff = {std::chrono::milliseconds(20)};
    PageLookup lookup(engine, browser_, quick);
    view_.input = Pasted(names);
    const auto start = Clock::now();
    RunBatch(view_, lookup, lookup.files());
    took_ = Clock::now() - start;
    ASSERT_EQ(view_.lines.size(), static_cast<std::size_t>(names));
    for (const std::string& line : view_.lines)
      EXPECT_THAT(line, testing::StartsWith("????  n"));
    for (int i = 3; i < names; ++i)
      EXPECT_EQ(view_.reasons[i], "not looked up: " + view_.reasons[2]);
    ASSERT_EQ(view_.errors.size(), 1u);
    ASSERT_EQ(view_.walls.size(), 1u);
    EXPECT_EQ(view_.walls[0].inARow, 3);
    EXPECT_EQ(view_.walls[0].notLookedUp, names - 3);
    EXPECT_THAT(view_.errors[0],
                testing::EndsWith(std::to_string(names - 3) +
                                  " names were not looked up; they are listed with "
                                  "????. [ask again]"));
    EXPECT_TRUE(dir_.FileNames().empty());
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  FakeBrowser browser_{ShortLimits()};
  MemoryView view_;
  Clock::duration took_{};
};

TEST_F(WallTest, AnEngineThatAlwaysRefusesIsAskedThreeTimesForThreeNamesOnly) {
  for (int i = 1; i <= 10; ++i)
    engine_.Answer("n" + std::to_string(i) + ".example",
                   {EngineAnswer::Kind::kRaw, "", 429, "slow down"});
  RunAgainst(engine_.Address(), 10);
  EXPECT_THAT(engine_.Requests(), ElementsAre("n1.example", "n1.example", "n1.example",
                                              "n2.example", "n2.example", "n2.example",
                                              "n3.example", "n3.example", "n3.example"));
  EXPECT_EQ(view_.reasons[0], "the engine answered HTTP 429 to all 3 tries");
  EXPECT_THAT(
      view_.errors[0],
      testing::StartsWith("The search engine kept refusing to answer (HTTP 429)"));
}

TEST_F(WallTest, AnUnknownHostSaysTheComputerSeemsOffline) {
  browser_.failWith = DownloadOutcome{DownloadOutcome::Kind::kUnknownHost};
  RunAgainst("http://www.google.com", 20);
  EXPECT_EQ(browser_.downloaded.size(), 3u);
  EXPECT_EQ(view_.reasons[0], "the engine's host name is unknown");
  EXPECT_THAT(view_.errors[0], testing::StartsWith("This computer seems to be offline"));
  // Another source would fare no better: the message names none.
  EXPECT_EQ(RemedyFor(view_.walls[0].failure), WallRemedy::kAskLater);
  EXPECT_THAT(view_.errors[0], testing::Not(testing::HasSubstr("[other source]")));
}

TEST_F(WallTest, APageForPeopleOnlyPointsToAnotherSourceInOneSentence) {
  for (int i = 1; i <= 5; ++i)
    engine_.Answer(
        "n" + std::to_string(i) + ".example",
        {EngineAnswer::Kind::kRaw, "", 200, "<p>Please turn on JavaScript</p>"});
  RunAgainst(engine_.Address(), 5);
  EXPECT_EQ(RemedyFor(view_.walls[0].failure), WallRemedy::kOtherSource);
  EXPECT_THAT(view_.errors[0],
              testing::StartsWith("The search engine gave no results for the last 3 "
                                  "names: the engine asked for JavaScript, which this "
                                  "program does not run. [other source]\n\n2 names"));
}

TEST_F(WallTest, ADroppingPortCostsThreeConnectLimitsNotOneAName) {
  DroppingPort dead;
  RunAgainst("http://127.0.0.1:" + std::to_string(dead.port()), 20);
  EXPECT_EQ(view_.reasons[0], "no connection within 1 s");
  EXPECT_THAT(view_.errors[0],
              testing::HasSubstr("could not be reached for the last 3 names: no "
                                 "connection within 1 s."));
  EXPECT_GE(took_, std::chrono::milliseconds(2900));
  EXPECT_LT(took_, std::chrono::milliseconds(6000));
}

TEST_F(WallTest, AnEngineThatConnectsButNeverAnswersStopsTheRunToo) {
  for (int i = 1; i <= 6; ++i)
    engine_.Answer("n" + std::to_string(i) + ".example", {EngineAnswer::Kind::kStall});
  RunAgainst(engine_.Address(), 6);
  EXPECT_EQ(engine_.Requests().size(), 3u);
  EXPECT_EQ(view_.reasons[0], "no answer within 1 s");
}

TEST_F(WallTest, ANameThatGetsThroughStartsTheCountAgain) {
  for (const char* name : {"n1.example", "n2.example", "n4.example", "n5.example"})
    engine_.Answer(
        name, {EngineAnswer::Kind::kRaw, "", 200, "<p>Please turn on JavaScript</p>"});
  view_.input = Pasted(6);
  PageLookup lookup(engine_.Address(), browser_);
  RunBatch(view_, lookup, lookup.files());
  EXPECT_EQ(engine_.Requests().size(), 6u);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(view_.lines.size(), 6u);
}

}  // namespace
