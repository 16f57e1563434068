/*
 * Checks the character classes against ICU for each of the 128 ASCII code points.
 */
#include "names/code_points.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace {

// ASCII is answered without ICU; every answer must still be Unicode's own.
TEST(CodePoints, AsciiIsClassedAsUnicodeClassesIt) {
  for (UChar32 c = 0; c < 0x80; ++c) {
    const bool white = u_isUWhiteSpace(c);
    const bool ignorable = u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    // White space here is wider than ICU's: default ignorable code points count too.
    EXPECT_EQ(IsWhiteSpace(static_cast<char32_t>(c)), white || ignorable) << c;
    // Control characters are added on top, so U+0001 is invisible without being white space.
    EXPECT_EQ(IsInvisible(static_cast<char32_t>(c)),
              white || ignorable || u_charType(c) == U_CONTROL_CHAR)
        << c;
    EXPECT_EQ(IsLetter(static_cast<char32_t>(c)), u_isalpha(c) != 0) << c;
    EXPECT_EQ(IsDigit(static_cast<char32_t>(c)), u_charType(c) == U_DECIMAL_DIGIT_NUMBER)
        << c;
    EXPECT_FALSE(IsWithinWord(static_cast<char32_t>(c))) << c;
  }
}

}  // namespace
