#include "names/clean_item.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "textfiles/item_reader.h"

namespace {

struct CleanCase {
  std::string item;
  std::string name;
  friend void PrintTo(const CleanCase& c, std::ostream* os) {
    *os << '\'' << c.item << '\'';
  }
};

class CleanItemTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanItemTest, Cleans) { EXPECT_EQ(CleanItem(GetParam().item), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(
    Items, CleanItemTest,
    testing::Values(
        CleanCase{"example.com", "example.com"},
        CleanCase{"12. example.com", "example.com"},
        CleanCase{"1. 01/14/03 - example.com (PR 0)", "example.com"},
        CleanCase{"3 - example.com", "example.com"},  // no blank after the name
        CleanCase{"  example.com  ", "example.com"},
        // A table row copied from a browser: the first cell that holds anything.
        CleanCase{"bytesizeblog.net\t15\t6\t4\t2017\t2024-05-11\tAvailable",
                  "bytesizeblog.net"},
        CleanCase{"\texample.com", "example.com"},
        CleanCase{"\t \t example.com \t7", "example.com"},
        CleanCase{"12. example.com\t1\t2017", "example.com"}, CleanCase{"\t\t", ""},
        CleanCase{"1. a. b", "a. b"},  // only the first ". "
        CleanCase{"a -  b", ""},       // blank right after "- "
        CleanCase{"12. ", ""}, CleanCase{"   ", ""},
        // What still holds more than one word gives its first domain-like word.
        CleanCase{"1.\u00A0kiteember.com\u00A0rank 3", "kiteember.com"},  // no-break
        // With none, a row still gives its first filled cell, and text stays.
        CleanCase{"\t#\tDomain\tBL", "#"},
        CleanCase{"Deleted domains", "Deleted domains"},
        // One word is left alone: it may be what the user means.
        CleanCase{"a&b.com", "a&b.com"}, CleanCase{"(example.com)", "(example.com)"},
        // Pasted in other scripts: the whole name, and nothing around it.
        CleanCase{"1\t佐々木.jp\t3", "佐々木.jp"},
        CleanCase{"1\tｓｈｏｐ２４.ｊｐ\t3", "ｓｈｏｐ２４.ｊｐ"},
        CleanCase{"موقع example.com\u060C ثم", "example.com"},
        CleanCase{"देखें example.com\u0964", "example.com"},
        CleanCase{"x می\u200Cخواهم.ir", "می\u200Cخواهم.ir"},
        // A soft hyphen is where a page may break the word, not part of it.
        CleanCase{"see ex\u00ADample.com", "example.com"},
        CleanCase{"ex\u00ADample.com", "example.com"},
        // Cells are trimmed of every kind of white space.
        CleanCase{"\u00A0\tExpired\t15", "Expired"},
        CleanCase{"\r\t\u3000Expired\u00A0\t15", "Expired"},
        // The stray word of a title: CleanNames drops it when the paste lists
        // domains.
        CleanCase{"Deleted .com Domains - Pending Delete - ExpiredDomains.net",
                  "Pending"}));

TEST(TrimBlanks, TrimsOnlyBlanksAtBothEnds) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {" ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {"a", "a"}}) {
    std::string text = in;
    TrimBlanks(text);
    EXPECT_EQ(text, out) << '\'' << in << '\'';
  }
}

// Splits a paste into items the way the program reads its text file.
std::vector<std::string_view> Items(std::string_view paste) {
  std::vector<std::string_view> items;
  std::size_t pos = 0;
  do {
    items.push_back(ReadNextItem(paste, &pos));
  } while (pos < paste.size());
  return items;
}

struct PasteCase {
  const char* what;
  std::string paste;
  std::vector<std::string> names;
  friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.what; }
};

class CleanNamesTest : public testing::TestWithParam<PasteCase> {};

TEST_P(CleanNamesTest, GivesTheNames) {
  EXPECT_EQ(CleanNames(Items(GetParam().paste)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, CleanNamesTest,
    testing::ValuesIn(std::vector<PasteCase>{
        {"RowNumberFirst",
         "1\tkiteember.com\t6882\t2026-12-13\r\n2\tbrookmill.net\t15\t2026-12-13\r\n",
         {"kiteember.com", "brookmill.net"}},
        // The reader cuts "7,143,729" into "...\t7", "143" and "729\t...".
        {"DomainFirstCountWithCommas",
         "kiteember.com\t7,143,729\t2026-12-13\tAvailable\r\n"
         "brookmill.net\t1,204\t2026-12-12\tPending delete\r\n",
         {"kiteember.com", "brookmill.net"}},
        {"TitleHeaderAndPager",
         "Deleted domains\n#\tDomain\tBL\tStatus\n1\tkiteember.com\t12\tAvailable\n"
         "Showing 1 to 1 of 1\n\u00AB Prev 1 Next \u00BB\n",
         {"kiteember.com"}},
        {"PlainTextListing",
         "1.  kiteember.com   2026-12-13   rank 93294\n"
         "2.  brookmill.net   2026-12-13   rank 120\n",
         {"kiteember.com", "brookmill.net"}},
        {"Addresses",
         "https://www.withscheme.com/path?x=1\nhttp://user@shop.example.org:8080/\n",
         {"withscheme.com", "shop.example.org"}},
        {"TabOnlyLines",
         "kiteember.com\n\t\n\t \t\nbrookmill.net",
         {"kiteember.com", "brookmill.net"}},
        // Without any domain nothing is furniture: each item is meant.
        {"TypedWords", "hello world, 2026\n\t\n", {"hello world", "2026"}},
        {"DatedAndDashedDuplicatesKept",
         "1. 01/14/03 - example.com (PR 0)\r\n3 - example.com\r\n",
         {"example.com", "example.com"}},
        {"QuotedAmpersandKept",
         "\"a&b.com\"\nkiteember.com",
         {"a&b.com", "kiteember.com"}},
        // What the described cleaning leaves of a title is no name when the
        // paste lists domains: the title itself names one ("ExpiredDomains.net").
        {"TitleStrayWordAlone",
         "\"Deleted .com Domains - Pending Delete - ExpiredDomains.net\"",
         {}},
        {"TitleStrayWordAboveAListing",
         "Deleted .com Domains - Pending Delete - ExpiredDomains.net\n"
         "1\tkiteember.com\t7\n\"a&b.com\"\n",
         {"kiteember.com", "a&b.com"}},
        {"TypedTitleWithoutDomainKept",
         "Deleted domains - Pending Delete\n",
         {"Pending"}},
        // Names that show nothing are never searched, listing or not.
        {"InvisibleNamesTyped",
         "\u00A0\n\"\r\"\n\u3000\u2028\n\"\x01\"\n\u200B\uFEFF\n\u3164\nhello",
         {"hello"}},
        {"InvisibleNamesInAListing",
         "kiteember.com\n\u00A0\n\"\r\"\n\t\u00A0\t\u3000\n",
         {"kiteember.com"}},
        {"InternationalNames",
         "bücher.de\nxn--bcher-kva.de\n3\tпример.рф\t12",
         {"bücher.de", "xn--bcher-kva.de", "пример.рф"}},
        {"OtherScriptsListing",
         "1\t佐々木.jp\t3\n2\tｓｈｏｐ２４.ｊｐ\t3\nموقع example.com\u060C ثم\n"
         "देखें example.net\u0964\nx می\u200Cخواهم.ir\nsee ex\u00ADample.org\n",
         {"佐々木.jp", "ｓｈｏｐ２４.ｊｐ", "example.com", "example.net",
          "می\u200Cخواهم.ir", "example.org"}},
    }));

// A listing as a browser copies it off a site of dropped domains: a title, a
// header row, numbered rows whose counts of a thousand and more carry commas
// (which the reader cuts apart), a few rows in other scripts, and pager lines.
struct Listing {
  std::string paste;
  std::vector<std::string> names;  // the domains it lists, in order
};

Listing DroppedDomainsListing(int rows) {
  static constexpr std::array<const char*, 11> kWords{"kite",  "ember", "brook", "mill",
                                                      "solar", "quill", "north", "lumen",
                                                      "fern",  "atlas", "cedar"};
  static constexpr std::array<const char*, 6> kTlds{"com", "net",   "org",
                                                    "de",  "co.uk", "io"};
  Listing listing;
  listing.paste =
      "Dropped domains \u2013 13 December 2026\r\nUpdated 13.12.2026 06:00 UTC\r\n"
      "#\tDomain\tBL\tDP\tABY\tDropped\tStatus\r\n";
  for (int n = 1; n <= rows; ++n) {
    std::string name = n % 50 == 0
                           ? "bücher" + std::to_string(n) + ".de"
                           : std::string(kWords[n % kWords.size()]) +
                                 (n % 4 == 0 ? "-" : "") + kWords[n / 7 % kWords.size()] +
                                 std::to_string(n) + "." + kTlds[n % kTlds.size()];
    const std::string backlinks = n % 3 == 0   ? std::to_string(n) + ",143,729"
                                  : n % 3 == 1 ? std::to_string(n * 7)
                                               : std::to_string(n) + ",205";
    const std::string pages = n % 5 == 0 ? "1,0" + std::to_string(n % 10) + "2" : "38";
    listing.paste += std::to_string(n) + "\t" + name + "\t" + backlinks + "\t" + pages +
                     "\t20" + std::to_string(10 + n % 15) + "\t2026-12-13\t" +
                     (n % 2 == 1 ? "Available" : "Pending delete") + "\r\n";
    listing.names.push_back(std::move(name));
  }
  listing.paste += "Showing 1 to " + std::to_string(rows) + " of " +
                   std::to_string(rows) + " entries\r\n\u00AB Prev 1 2 3 Next \u00BB\r\n";
  return listing;
}

TEST(CleanNames, ListingTableGivesItsDomainsAlone) {
  const Listing listing = DroppedDomainsListing(325);
  const std::vector<std::string> names = CleanNames(Items(listing.paste));
  EXPECT_EQ(names.size(), 325u);
  EXPECT_EQ(names, listing.names);
}

}  // namespace

// The lines around a listing that a paid search would have bought as
// names: each is left out, and counted, when the paste lists domains; the
// same lines typed alone are still looked up.
TEST(CleanNames, HeaderLinesOfAListingAreLeftOutAndCounted) {
  const std::vector<std::string> headers = {
      "Deleted Domains - .com .net .org - Page 1 of 37",
      "Filter: TLD = .net   Length <= 10",
      "Expired .de domains (12,345)",
      "Search: *.io, 3 letters",
  };
  std::string paste;
  for (const std::string& line : headers) paste += line + "\n";
  paste += "\n1. kiteember.com\n2. bücher.de\n";
  // A line of a domain and something else is no line left out.
  paste += "3. zebra.org, Pending Delete\n";
  const std::vector<std::string_view> items = Items(paste);
  std::vector<ItemFate> fates;
  EXPECT_EQ(CleanNames(items, &fates),
            (std::vector<std::string>{"kiteember.com", "bücher.de", "zebra.org"}));
  // Two of the headers are two items each, at their commas; the blank line
  // is no line left out.
  EXPECT_EQ(LinesLeftOut(items, fates), 4);

  const std::vector<std::string_view> typed = Items("Filter: TLD = .net   Length <= 10\n");
  EXPECT_EQ(CleanNames(typed, &fates).size(), 1u);
  EXPECT_EQ(LinesLeftOut(typed, fates), 0);
}
