#include "results/result_line.h"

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

  // The window's list keys each line by its count text as the source gave
  // it, unpadded, and sorts the same.
  std::vector<std::pair<ResultLineOrder, std::size_t>> keyed;
  for (std::size_t i = expected.size(); i-- > 0;)
    keyed.emplace_back(ResultLineOrder(expected[i].first, expected[i].second), i);
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return ResultLineOrder::Before(a.first, expected[a.second].first,
                                   expected[a.second].second, b.first,
                                   expected[b.second].first, expected[b.second].second);
  });
  std::vector<std::string> keyedLines;
  for (const auto& [order, i] : keyed)
    keyedLines.push_back(ResultLine(expected[i].first, expected[i].second));
  EXPECT_EQ(keyedLines, want);
}

// ASCII names are folded without ICU. Each pair of ASCII characters must
// come in the order they come in with a letter outside ASCII after them,
// which ICU folds.
TEST(ResultOrder, AsciiNamesFoldAsUnicodeFoldsThem) {
  const std::string e = "\xc3\xa9";  // é
  for (int a = 1; a < 0x80; ++a) {
    for (int b = 1; b < 0x80; ++b) {
      const std::string na(1, static_cast<char>(a)), nb(1, static_cast<char>(b));
      ASSERT_EQ(SortableResultLine("7", na) < SortableResultLine("7", nb),
                SortableResultLine("7", na + e) < SortableResultLine("7", nb + e))
          << a << " " << b;
    }
  }
}

}  // namespace
