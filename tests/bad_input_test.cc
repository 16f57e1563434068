// Pasted text of every awkward kind goes through the batch run and comes out
// as the right names and searches, with nothing left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "lookup/result_count.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"

namespace {

using testing::ElementsAre;

// The window's lists, in memory.
class FakeView : public BatchView {
 public:
  std::string input;
  std::vector<std::string> names, results, errors;
  bool resultFace = false;

  std::string InputText() override { return input; }
  void ShowResultFace() override { resultFace = true; }
  void ShowInputFace() override { resultFace = false; }
  void AppendNames(const std::vector<std::string>& more) override {
    names.insert(names.end(), more.begin(), more.end());
  }
  int NameCount() override { return static_cast<int>(names.size()); }
  // An index past the end throws here and so fails the test.
  std::string NameAt(int index) override { return names.at(index); }
  void ClearResults() override { results.clear(); }
  void AddResult(const std::string& line, const std::string&) override {
    results.push_back(line);
  }
  void ShowProgress(int, int) override {}
  bool StopRequested() override { return false; }
  void ShowError(const std::string& message) override { errors.push_back(message); }
};

// Members are made in the order they are declared: setup_ takes the engine's address and the
// browser, so both must come before it, and they outlive it.
class BadInputTest : public testing::Test {
 protected:
  // Each test runs its input through here, so each also checks that no error was shown and no file
  // stayed in the work directory.
  void Run(const std::string& input) {
    view_.input = input;
    RunBatch(view_);
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_TRUE(dir_.Files().empty());
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  FakeBrowser browser_;
  ScopedLookupSetup setup_{engine_.Address(), &browser_};
  FakeView view_;
};

TEST_F(BadInputTest, ControlBytesAndInvalidUtf8ReachTheEngineUnchanged) {
  // The length is given because the text holds a zero byte, where a plain literal would end: 11
  // bytes up to the last e, then two control bytes make 13.
  const std::string nul("a\0b.example\x01\x7f", 13);
  const std::string invalid = "\xff\xfe.example";
  // 0xff and 0xfe occur nowhere in valid UTF-8; the 0xc3 below starts a two-byte character whose
  // second byte is missing.
  const std::string cut = "b\xc3";
  // A lone carriage return ends a name just as a newline does.
  Run(nul + "\n" + invalid + "\r" + cut + "\n");
  EXPECT_THAT(view_.names, ElementsAre(nul, invalid, cut));
  EXPECT_EQ(engine_.Requests(), view_.names);
  EXPECT_EQ(view_.results.size(), 3u);
}

TEST_F(BadInputTest, NamesWithQueryCharactersAreSearchedWhole) {
  // The comma and the newlines part six names; the list number "1. " is dropped, but the space
  // inside "i j.example" stays. The last literal is split because the c of "cher" would otherwise
  // be read as part of the hex escape.
  Run("a&b.example, c#d.example\ne%f.example\ng+h.example\n1. i j.example\nb\xc3\xbc"
      "cher.de");
  EXPECT_THAT(view_.names, ElementsAre("a&b.example", "c#d.example", "e%f.example",
                                       "g+h.example", "i j.example",
                                       "b\xc3\xbc"
                                       "cher.de"));
  EXPECT_EQ(engine_.Requests(), view_.names);
  for (const std::string& line : view_.results)
    EXPECT_THAT(line, testing::Not(testing::StartsWith("????")));
}

TEST_F(BadInputTest, AMegabyteLineIsOneFailedName) {
  const std::string huge(1 << 20, 'x');
  Run("a.example\n" + huge + "\nb.example");
  // Stops the test here on a wrong count, since names[1] is read next.
  ASSERT_EQ(view_.names.size(), 3u);
  EXPECT_EQ(view_.names[1], huge);
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "b.example"));
  EXPECT_THAT(view_.results, testing::Contains("????  " + huge));
}

TEST_F(BadInputTest, AHundredThousandBlankLinesAreNoNames) {
  Run(std::string(100000, '\n') + "a.example" + std::string(100000, '\n'));
  EXPECT_THAT(view_.names, ElementsAre("a.example"));
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example"));
}

TEST_F(BadInputTest, AnUnclosedQuoteRunsToTheEnd) {
  // The quote opened before b takes in the comma and the newline after it, so this gives two
  // names, not four.
  Run("a.example\n\"b.example, c.example\nd.example");
  // Up to the end of the saved file, whose own line end comes with it.
  EXPECT_THAT(view_.names,
              ElementsAre("a.example", "b.example, c.example\nd.example\r\n"));
  EXPECT_EQ(engine_.Requests(), view_.names);
}

}  // namespace
