/*
 * Checks CountFromDigits against a table of texts, each run as its own test. A text counts only if
 * it is wholly ASCII digits and its value fits in 64 bits; leading zeros are free, however many.
 */
#include "lookup/count_digits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct DigitsCase {
  const char* name;
  // A std::string with its own length, so that the NulInside case keeps all three bytes instead of
  // ending at the NUL.
  std::string text;
  // nullopt means the text is refused, which differs from a count of 0.
  std::optional<std::uint64_t> count;
  friend void PrintTo(const DigitsCase& c, std::ostream* os) { *os << c.name; }
};

class CountFromDigitsTest : public testing::TestWithParam<DigitsCase> {};

TEST_P(CountFromDigitsTest, Reads) {
  EXPECT_EQ(CountFromDigits(GetParam().text), GetParam().count);
}

// The two texts just past the limit overflow at different steps of a digit-by-digit sum: for
// 18446744073709551616 the times ten still fits and adding 6 wraps to 0; for 18446744073709551625
// the times ten itself wraps, ending at 9. The last argument makes each name part of a test's
// name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Texts, CountFromDigitsTest,
    testing::Values(
        DigitsCase{"Empty", "", std::nullopt},
        DigitsCase{"Zero", "0", 0},
        DigitsCase{"Plain", "2340000", 2340000},
        DigitsCase{"LeadingZeros", "007", 7},
        DigitsCase{"ZerosPastTwentyDigits", std::string(30, '0') + "42", 42},
        DigitsCase{"Largest", "18446744073709551615", 18446744073709551615u},
        DigitsCase{"OnePastTheLargest", "18446744073709551616", std::nullopt},
        DigitsCase{"TenPastTheLargest", "18446744073709551625", std::nullopt},
        DigitsCase{"TwentyOneDigits", "100000000000000000000", std::nullopt},
        DigitsCase{"PlusSign", "+5", std::nullopt},
        DigitsCase{"MinusSign", "-5", std::nullopt},
        DigitsCase{"MinusZero", "-0", std::nullopt},
        DigitsCase{"BlankInFront", " 5", std::nullopt},
        DigitsCase{"BlankBehind", "5 ", std::nullopt},
        DigitsCase{"Grouped", "1,234", std::nullopt},
        DigitsCase{"DecimalPoint", "1.5", std::nullopt},
        DigitsCase{"Letter", "12a", std::nullopt},
        DigitsCase{"CharactersBesideTheDigitsInAscii", "/:", std::nullopt},
        DigitsCase{"NulInside", std::string("1\0" "2", 3), std::nullopt},
        DigitsCase{"ArabicIndicDigit", "1\xD9\xA3", std::nullopt},
        DigitsCase{"FullwidthDigit", "\xEF\xBC\x95", std::nullopt},
        DigitsCase{"SuperscriptTwo", "\xC2\xB2", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
