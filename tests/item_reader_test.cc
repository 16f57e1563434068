#include "textfiles/item_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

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

// The items of `text` read one by one, joined with nothing between them.
std::string Joined(std::string_view text) {
  std::string joined;
  for (const std::string& item : Items(text)) joined += item;
  return joined;
}

std::string JoinedInPlace(std::string text) {
  JoinItems(text);
  return text;
}

class ItemReaderTest : public testing::TestWithParam<Case> {};

TEST_P(ItemReaderTest, ReadsItems) {
  EXPECT_EQ(Items(GetParam().text), GetParam().items);
}

TEST_P(ItemReaderTest, JoinsTheSameItems) {
  std::string joined;
  for (const std::string& item : GetParam().items) joined += item;
  EXPECT_EQ(JoinedInPlace(GetParam().text), joined);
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

// A page is joined in one sweep that looks at 64 bytes at a time: it lists
// the separators of 1024 bytes ahead of the items and moves the items down in
// blocks of 64, or, where the processor can, drops the separators and leading
// blanks of a plain block in one step and reads the rest item by item. It must
// give what reading the items one by one gives, wherever separators, blanks
// and quotes fall against those bounds.
TEST(ItemReader, JoinGivesWhatReadingOneByOneGives) {
  struct Mix {
    const char* name;
    std::string bytes;  // drawn from at random, each as likely
    std::size_t longest;
  };
  const Mix mixes[] = {
      {"Page", std::string(60, 'x') + " ,\r\n\"", 3000},  // separators now and then
      {"Dense", "x ,\r\n\"", 3000},                       // separators everywhere
      {"Quoted", std::string(20, 'x') + "\"\"\"\"\" ,\n", 3000},  // across blocks
      {"Blanks", std::string(8, 'x') + std::string(8, ' ') + ",\r\n", 3000},
      {"LongItems", std::string(200, 'x') + " ,\n", 20000},  // longer than a block
      // Long plain stretches, where blocks of 64 are joined whole, broken
      // now and then by a blank or a quote beside a separator.
      {"PlainStretches", std::string(300, 'x') + std::string(12, ',') + "\r\n\n  \"",
       20000},
      {"LeadingBlanks", std::string(40, 'x') + ", , \"" + std::string(6, ' '), 20000},
  };
  std::mt19937 random(20);
  for (const Mix& mix : mixes)
    for (int round = 0; round < 100; ++round) {
      std::string text(random() % mix.longest, '\0');
      for (char& c : text) c = mix.bytes[random() % mix.bytes.size()];
      ASSERT_EQ(JoinedInPlace(text), Joined(text)) << mix.name << " round " << round;
    }
}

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
