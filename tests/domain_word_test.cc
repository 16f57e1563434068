/*
 * Runs four text functions over tables of UTF-8 input: one judges whether a whole word looks like
 * a domain name, one pulls the first such name out of pasted text, one asks whether an item is a
 * single word, and one whether it lacks a dot before a letter. Neighbouring rows often differ by
 * one character to pin down a boundary. The answers are independent: "a&b.com" is no domain-like
 * word, yet it is a bare word and not page furniture.
 */
#include "names/domain_word.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(IsDomainLikeWord, NamesOfAnyScript) {
  for (const char* word :
       {"example.com", "a.b.example.co.uk", "my-site2.net", "1.2.example.com",
        "EXAMPLE.COM", "bücher.de", "xn--bcher-kva.de", "example.xn--p1ai",
        "XN--BCHER-KVA.DE", "пример.рф", "例え.テスト",
        "bu\u0308cher.de" /* combining diaeresis */, "佐々木.jp" /* 々 is a letter */,
        "ｓｈｏｐ２４.ｊｐ" /* full-width */, "٣٤٥.com" /* Arabic-Indic digits */,
        "می\u200Cخواهم.ir" /* zero-width non-joiner */, "ex\u00ADample.com",
        "example.c\u00ADom", "\u00ADexample.com" /* soft hyphens are no part of it */})
    EXPECT_TRUE(IsDomainLikeWord(word)) << word;
}

TEST(IsDomainLikeWord, RejectsWhatNoNameLooksLike) {
  // Cutting the inner C2 AD out of C2 C2 AD AD would leave a fresh C2 AD, so invalid text could
  // turn into a soft hyphen. The "a" after it is a separate literal because a hex escape swallows
  // any hex digits that follow. C1 AD would decode to (1 << 6) | 0x2D = 0x6D, which is 'm', and ED
  // A0 80 to U+D800.
  for (const std::string& word :
       std::vector<std::string>{"",
                                ".",
                                "example",
                                "example.c",
                                "example.com.",
                                ".example.com",
                                "a..com",
                                "-a.com",
                                "a-.com",
                                "a.com-",
                                "a.c0m",
                                "a.123",
                                "3.5",
                                "2026-12-13",
                                "a&b.com",
                                "a b.com",
                                "a\tb.com",
                                "https://example.com",
                                "example.com/",
                                "example.xn--",
                                "example.xn--ü",
                                "a.com\u2713",        // a check mark is no letter
                                "a.com\u00A0",        // nor a no-break space
                                "\uFEFFexample.com",  // nor a byte order mark
                                "a.com\u060C",        // nor the Arabic comma
                                "a.com\u0964",        // nor the Devanagari danda
                                "a.com\uF00C",        // nor an icon font's picture
                                "a.co\U0001FAFF",     // nor a place kept for emoji
                                "a.\u3164\u3164",     // nor a Hangul filler
                                "a.com\u200B",        // nor a zero-width space
                                "a.\uFF11\uFF12",     // full-width digits are digits
                                "a.٣٤",
                                "\u0308a.com",  // a mark with nothing to mark
                                "a.\u200Dcom",
                                "a-\u00AD.com",  // "a-" once it is gone
                                "a.\u00AD",
                                "se.ce\xC2\xC2\xAD\xAD"
                                "a",  // no hyphen joins bad bytes
                                "exa\xFFmple.com",
                                "example.co\xC3",           // invalid and cut-off UTF-8
                                "example.c\xC1\xAD",        // overlong 'm'
                                "example.co\xED\xA0\x80"})  // a surrogate
    EXPECT_FALSE(IsDomainLikeWord(word)) << word;
}

struct WordCase {
  std::string text;
  // nullopt means that the text holds no name, which is distinct from an empty string.
  std::optional<std::string> name;
  friend void PrintTo(const WordCase& c, std::ostream* os) {
    *os << '\'' << c.text << '\'';
  }
};

class FirstDomainLikeWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(FirstDomainLikeWordTest, Finds) {
  EXPECT_EQ(FirstDomainLikeWord(GetParam().text), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FirstDomainLikeWordTest,
    testing::ValuesIn(std::vector<WordCase>{
        {"kiteember.com   2026-12-13   rank 93294", "kiteember.com"},
        {"1\tkiteember.com\t7", "kiteember.com"},
        {"Visit example.com. Or example.net", "example.com"},
        {"(example.com)", "example.com"},
        {"\u201Cexample.com\u201D", "example.com"},  // curly quotes
        {"\u00ABexample.com\u00BB", "example.com"},  // guillemets
        {"1.\u00A0example.com\u00A0rank", "example.com"},
        {"kiteember.com\u2713 available", "kiteember.com"},
        // Pasted in other scripts: the name and nothing around it, whole.
        {"1\t佐々木.jp\t3", "佐々木.jp"},
        {"1\tｓｈｏｐ２４.ｊｐ\t3", "ｓｈｏｐ２４.ｊｐ"},
        {"موقع example.com\u060C ثم", "example.com"},
        {"देखें example.com\u0964", "example.com"},
        {"x می\u200Cخواهم.ir", "می\u200Cخواهم.ir"},
        {"see ex\u00ADample.com", "example.com"},
        {"\u200Fexample.com\u200F", "example.com"},  // right-to-left marks
        {"\uF00C example.com", "example.com"},
        {"a\u200Bb.com", "b.com"},
        {"a&b.com and c.org", "c.org"},
        {"https://www.withscheme.com/path?x=1", "withscheme.com"},
        {"see <http://user:pw@WWW.Shop.example.org:8080/x>", "Shop.example.org"},
        {"https://www.com/", "www.com"},  // "www." is all the name there is
        {"ftp://127.0.0.1/file", std::nullopt},
        {"https://a&b.com/ then d.org", "d.org"},
        {"hello world", std::nullopt},
        {"Showing 1 to 25 of 325", std::nullopt},
        {"example.com\xFF", std::nullopt},
        {"", std::nullopt},
    }));

TEST(IsBareWord, OneWordThatIsNoAddress) {
  EXPECT_TRUE(IsBareWord("a&b.com"));
  EXPECT_TRUE(IsBareWord("(example.com)"));
  // Empty text has no separator in it, so it counts as one word.
  EXPECT_TRUE(IsBareWord(""));
  EXPECT_FALSE(IsBareWord("Deleted domains"));
  EXPECT_FALSE(IsBareWord("1\texample.com"));
  EXPECT_FALSE(IsBareWord("1.\u00A0example.com"));
  EXPECT_FALSE(IsBareWord("https://example.com"));
  EXPECT_FALSE(IsBareWord("1.\u3000example.com"));  // ideographic space
  // A zero-width space separates words although it cannot be seen; the soft hyphen and the
  // non-joiner below belong inside one.
  EXPECT_FALSE(IsBareWord("a\u200Bb.com"));
  EXPECT_TRUE(IsBareWord("ex\u00ADample.com"));
  EXPECT_TRUE(IsBareWord("می\u200Cخواهم.ir"));
}

TEST(IsPageFurniture, NoDotBeforeALetter) {
  // A dot counts only with a letter after it. A digit (13.12.2026), a dash, an invalid byte, a
  // combining mark or the end of the text leaves the item furniture.
  for (const std::string& item : std::vector<std::string>{
           "", "Deleted domains", "#\tDomain\tBL\tDP\tABY\tDropped\tStatus",
           "Showing 1 to 25 of 325", "\u00AB Prev 1 2 3 Next \u00BB", "143",
           "729\t2026-12-13\tAvailable", "2026-12-13", "Updated 13.12.2026", "3.5",
           "Page 1.", "x.\xFF", "x.\u2014y", "Pending", "x.\uFF11", "x.\u0308"})
    EXPECT_TRUE(IsPageFurniture(item)) << item;
  // One letter is enough here, so "e.g" is not furniture although "example.c" fails as a name. A
  // soft hyphen between dot and letter is looked past.
  for (const std::string& item :
       std::vector<std::string>{"a&b.com", "1\tkiteember.com\t7", "bücher.de", ".рф",
                                "e.g", ".ｊｐ", ".\u00ADcom"})
    EXPECT_FALSE(IsPageFurniture(item)) << item;
}

}  // namespace
