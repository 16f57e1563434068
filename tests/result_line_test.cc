#include "batch/result_line.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ResultLine, PadsTheCountToFourCharacters) {
  EXPECT_EQ(ResultLine("7", "example.com"), "0007  example.com");
  EXPECT_EQ(ResultLine("0", "a"), "0000  a");
  EXPECT_EQ(ResultLine("1234", "a"), "1234  a");
  EXPECT_EQ(ResultLine("2340000", "a"), "2340000  a");
  EXPECT_EQ(ResultLine("", "a"), "0000  a");
  EXPECT_EQ(ResultLine("????", "a"), "????  a");
}

TEST(ResultOrder, FewestResultsFirstThenFailures) {
  const std::vector<std::string> expected = {
      "0000  z.com", "0007  b.com", "0007  c.com", "9999  a.com", "10000  a.com",
      "2340000  a.com", "99999999999999999999  a.com", "100000000000000000000  a.com",
      // Counts that are not numbers come last, among themselves by text.
      "0 x  a.com", "????  a.com", "????  b.com"};
  std::vector<std::string> lines = expected;
  std::reverse(lines.begin(), lines.end());
  std::stable_sort(
      lines.begin(), lines.end(),
      [](const std::string& a, const std::string& b) { return ResultLineLess(a, b); });
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(CompareCounts("0007  b.com", "7  a.com"), 0);
  // A list that keeps the keys beside its lines orders them the same way.
  std::vector<SortableResultLine> sortable;
  for (const std::string& line : lines) sortable.emplace_back(line);
  std::reverse(sortable.begin(), sortable.end());
  std::stable_sort(sortable.begin(), sortable.end());
  std::vector<std::string> back;
  for (const SortableResultLine& s : sortable) back.push_back(s.line());
  EXPECT_EQ(back, expected);
}

}  // namespace
