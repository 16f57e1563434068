/*
 * Decodes UTF-8 beyond ASCII and sorts code points by ICU's property tables, then builds the text
 * helpers on both. A text is walked with DecodeAt, stepping by the size it returns, and each value
 * goes to a question such as IsInvisible. A malformed byte comes back as kInvalidCodePoint, above
 * the range ICU takes, so the questions turn it away before asking ICU. Nothing here keeps state
 * between calls.
 */
#include "names/code_points.h"

#include <unicode/uchar.h>

namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

// ICU takes code points as UChar32; an invalid one is never passed on.
UChar32 Icu(char32_t c) { return static_cast<UChar32>(c); }

bool DrawnAsNothing(char32_t c) {
  return u_hasBinaryProperty(Icu(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

}  // namespace

bool IsWithinWord(char32_t c) {
  // These are format characters, not marks, so the category test below would miss them.
  if (c == kSoftHyphen || c == kZeroWidthNonJoiner || c == kZeroWidthJoiner) return true;
  if (c < 0x80 || c >= kInvalidCodePoint) return false;
  return (U_GET_GC_MASK(Icu(c)) & U_GC_M_MASK) != 0;
}

namespace code_points_detail {

// A failure takes one byte, so the caller's walk goes on at the very next byte and no valid
// sequence after it is lost. C3 BC gives (0x03 << 6) | 0x3C = 0xFC, 'ü'.
CodePoint DecodeMultiByteAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t size;
  char32_t value;
  char32_t least;
  // C0 and C1 could only spell ASCII in two bytes, and leads above F4 only values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {kInvalidCodePoint, 1};
  }
  if (text.size() - pos < size) return {kInvalidCodePoint, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kInvalidCodePoint, 1};
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 80 passes the loop but decodes to 0, below its least value 0x800.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {kInvalidCodePoint, 1};
  return {value, size};
}

bool IsLetterBeyondAscii(char32_t c) {
  if (c >= kInvalidCodePoint) return false;
  switch (u_charType(Icu(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      // Hangul fillers are letters that show nothing: pasted alone they make
      // a name look empty.
      return !DrawnAsNothing(c);
    case U_LETTER_NUMBER:  // Roman numerals
    case U_OTHER_NUMBER:   // superscripts, fractions
      return true;
    case U_UNASSIGNED:
      return !u_hasBinaryProperty(Icu(c), UCHAR_EXTENDED_PICTOGRAPHIC) &&
             !u_hasBinaryProperty(Icu(c), UCHAR_NONCHARACTER_CODE_POINT) &&
             !DrawnAsNothing(c);
    default:
      return false;
  }
}

bool IsDigitBeyondAscii(char32_t c) {
  return c < kInvalidCodePoint && u_charType(Icu(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool IsWhiteSpaceBeyondAscii(char32_t c) {
  if (c >= kInvalidCodePoint) return false;
  // The soft hyphen and the joiners draw nothing yet hold a word together, so they must not count
  // as separators.
  return u_isUWhiteSpace(Icu(c)) || (DrawnAsNothing(c) && !IsWithinWord(c));
}

bool IsInvisibleBeyondAscii(char32_t c) {
  if (c >= kInvalidCodePoint) return false;
  return u_isUWhiteSpace(Icu(c)) || u_charType(Icu(c)) == U_CONTROL_CHAR ||
         DrawnAsNothing(c);
}

}  // namespace code_points_detail

std::string_view TrimInvisible(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = DecodeAt(text, pos);
    if (!IsInvisible(cp.value)) {
      // The text's size stands for "nothing visible yet"; end follows the last visible code point,
      // so ' a b ' gives 1 and 4.
      if (first == text.size()) first = pos;
      end = pos + cp.size;
    }
    pos += cp.size;
  }
  if (first == text.size()) return text.substr(0, 0);
  return text.substr(first, end - first);
}

bool IsInvisibleText(std::string_view text) { return TrimInvisible(text).empty(); }

std::string WithoutSoftHyphens(std::string_view text) {
  // A soft hyphen is the pair C2 AD wherever it stands: C2 is never a
  // sequence's continuation, so it is read as a code point of its own.
  if (text.find("\xC2\xAD") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = DecodeAt(text, pos);
    if (cp.value != kSoftHyphen) out.append(text.substr(pos, cp.size));
    pos += cp.size;
  }
  return out;
}
