#include "batch/clean_item.h"

#include <gtest/gtest.h>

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
        CleanCase{"12. ", ""}, CleanCase{"   ", ""}));

TEST(TrimBlanks, TrimsOnlyBlanksAtBothEnds) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {" ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {"a", "a"}}) {
    std::string text = in;
    TrimBlanks(text);
    EXPECT_EQ(text, out) << '\'' << in << '\'';
  }
}

}  // namespace
