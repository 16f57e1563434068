/*
 * Pins down how one item of a list is cut to a name, how a count and a name become a line of text,
 * and how such lines sort. The sort test takes its lines in the very format the line test fixes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "batch/clean_item.h"
#include "batch/result_order.h"

namespace {

struct CleanCase {
  std::string item;
  std::string name;
  // GoogleTest prints a failing case through this; the quotes make blanks at either end visible.
  friend void PrintTo(const CleanCase& c, std::ostream* os) {
    *os << '\'' << c.item << '\'';
  }
};

class CleanItemTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanItemTest, Cleans) { EXPECT_EQ(CleanItem(GetParam().item), GetParam().name); }

// "1. 01/14/03 - example.com (PR 0)" loses everything through the first ". ", then everything
// through "- ", and ends at the next blank. Without a "- " blanks inside stay, as in "a. b".
INSTANTIATE_TEST_SUITE_P(
    Items, CleanItemTest,
    testing::Values(
        CleanCase{"example.com", "example.com"},
        CleanCase{"12. example.com", "example.com"},
        CleanCase{"1. 01/14/03 - example.com (PR 0)", "example.com"},
        CleanCase{"3 - example.com", "example.com"},  // no blank after the name
        CleanCase{"  example.com  ", "example.com"},
        CleanCase{"\texample.com", "\texample.com"},  // only blanks are trimmed
        CleanCase{"1. a. b", "a. b"},                 // only the first ". "
        CleanCase{"a -  b", ""},                      // blank right after "- "
        CleanCase{"12. ", ""}, CleanCase{"   ", ""}));

TEST(TrimBlanks, TrimsOnlyBlanksAtBothEnds) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {" ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {"a", "a"}}) {
    std::string text = in;
    TrimBlanks(text);
    EXPECT_EQ(text, out) << '\'' << in << '\'';
  }
}

TEST(ResultLine, PadsTheCountToFourCharacters) {
  EXPECT_EQ(ResultLine("7", "example.com"), "0007  example.com");
  EXPECT_EQ(ResultLine("0", "a"), "0000  a");
  EXPECT_EQ(ResultLine("1234", "a"), "1234  a");
  EXPECT_EQ(ResultLine("2340000", "a"), "2340000  a");
  EXPECT_EQ(ResultLine("", "a"), "0000  a");
  EXPECT_EQ(ResultLine("????", "a"), "????  a");
}

TEST(ResultOrder, FewestResultsFirstThenFailures) {
  // Ordering by value puts 9999 before 10000, which plain text order would not. The longest counts
  // exceed 64 bits, so converting them to an integer would fail. Equal counts go by name.
  const std::vector<std::string> expected = {
      "0000  z.com", "0007  b.com", "0007  c.com", "9999  a.com", "10000  a.com",
      "2340000  a.com", "99999999999999999999  a.com", "100000000000000000000  a.com",
      // Counts that are not numbers come last, among themselves by text.
      "0 x  a.com", "????  a.com", "????  b.com"};
  std::vector<std::string> lines = expected;
  std::reverse(lines.begin(), lines.end());
  // A stable sort keeps ties in incoming order, so a tie wrongly reported between two different
  // lines would come out reversed.
  std::stable_sort(
      lines.begin(), lines.end(),
      [](const std::string& a, const std::string& b) { return ResultLineLess(a, b); });
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(CompareCounts("0007  b.com", "7  a.com"), 0);
}

}  // namespace
