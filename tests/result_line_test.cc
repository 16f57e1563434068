#include "batch/result_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

TEST(ResultLine, PadsTheCountToFourCharacters) {
  EXPECT_EQ(ResultLine("7", "example.com"), "0007  example.com");
  EXPECT_EQ(ResultLine("0", "a"), "0000  a");
  EXPECT_EQ(ResultLine("1234", "a"), "1234  a");
  EXPECT_EQ(ResultLine("2340000", "a"), "2340000  a");
  EXPECT_EQ(ResultLine("", "a"), "0000  a");
  EXPECT_EQ(ResultLine("????", "a"), "????  a");
}

TEST(ResultOrder, FewestResultsFirstThenByNameWhateverTheCaseThenFailures) {
  // {count text, name}, in list order.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"0", "z.com"},
      {"7", "alpha.com"},
      // Equal counts, however they are written: by name without regard to
      // case, and a name that differs only in case by byte order.
      {"0007", "Beta.com"},
      {"7", "beta.com"},
      {"7", "gamma.com"},
      {"9999", "a.com"},
      {"10000", "a.com"},
      {"2340000", "a.com"},
      {"99999999999999999999", "a.com"},
      {"100000000000000000000", "a.com"},
      // Counts that are not numbers come last, among themselves by text;
      // then by name without regard to case, Unicode's letters as well (by
      // code point, so after every ASCII letter).
      {"0 x", "a.com"},
      {"????", "alpha.example"},
      {"????", "Zeta.example"},
      {"????",
       "\xc3\xa9"
       "clair1.example"},  // éclair1
      {"????",
       "\xc3\x89"
       "clair2.example"},  // Éclair2
  };
  std::vector<SortableResultLine> lines;
  for (const auto& [count, name] : expected) lines.emplace_back(count, name);
  std::reverse(lines.begin(), lines.end());
  std::stable_sort(lines.begin(), lines.end());
  std::vector<std::string> got, want;
  for (const SortableResultLine& line : lines) got.push_back(line.line());
  for (const auto& [count, name] : expected) want.push_back(ResultLine(count, name));
  EXPECT_EQ(got, want);
}

}  // namespace
