#include "textfiles/item_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Reads items the way every caller does: read, then test for the end.
std::vector<std::string> Items(std::string_view text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  do {
    items.emplace_back(ReadNextItem(text, &pos));
  } while (pos < text.size());
  return items;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> items;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ItemReaderTest : public testing::TestWithParam<Case> {};

TEST_P(ItemReaderTest, ReadsItems) {
  EXPECT_EQ(Items(GetParam().text), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ItemReaderTest,
    testing::Values(
        Case{"EmptyTextIsOneEmptyItem", "", {""}}, Case{"SavedEmptyText", "\r\n", {""}},
        Case{"CommaAndLineEnds",
             "example.com, example.net\r\nexample.org\r\n",
             {"example.com", "example.net", "example.org"}},
        Case{"LoneLfAndLoneCr", "a\nb\rc", {"a", "b", "c"}},
        Case{"CrLfIsOneSeparator", "a\r\n\r\nb", {"a", "", "b"}},
        Case{"BlankLineAndEmptyBetweenCommas", "a,,b\r\n\r\n", {"a", "", "b", ""}},
        Case{"LeadingAndTrailingBlanks", "   a b   ,  c\r\n", {"a b", "c"}},
        Case{"TabsAreText", "\ta\t,b", {"\ta\t", "b"}},
        Case{"QuotedItemKeepsCommasAndLineEnds", "\"a, b\r\nc\",d", {"a, b\r\nc", "d"}},
        Case{"BlanksBeforeQuoteSkipped", "  \"x y\"\r\n", {"x y"}},
        Case{"TextAfterClosingQuoteDropped", "\"a\"junk, b", {"a", "b"}},
        Case{"QuoteInsideUnquotedItemKept", "say \"hi\",x", {"say \"hi\"", "x"}},
        Case{"UnclosedQuoteRunsToEnd", "\"abc, def\r\nghi", {"abc, def\r\nghi"}},
        Case{"PageLineLosesItsCommas",
             "of about <b>2,340,000</b>\r\n",
             {"of about <b>2", "340", "000</b>"}},
        Case{"NulAndControlBytesAreText",
             std::string("a\0b\x01,c", 6),
             {std::string("a\0b\x01", 4), "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemReader, EveryReadMovesForwardToTheEnd) {
  const std::string text = "a,\"b\r\n  ,\r\r\n\"\" ,";
  std::size_t pos = 0;
  for (int reads = 0; pos < text.size(); ++reads) {
    const std::size_t before = pos;
    ReadNextItem(text, &pos);
    ASSERT_GT(pos, before);
    ASSERT_LE(pos, text.size());
    ASSERT_LT(reads, 100);
  }
}

}  // namespace
