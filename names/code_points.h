#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading pasted UTF-8 one code point at a time, and what kind of character
// each one is, by Unicode's own tables (ICU's character properties): a page
// copied from anywhere brings letters, digits, spaces and marks of every
// script, and a list of ranges kept by hand misses thousands of them.

// What a byte sequence at one place of the text decodes to.
struct CodePoint {
  char32_t value;
  std::size_t size;  // bytes it takes; 1 for a byte that starts no valid sequence
};

// Marks a byte that starts no valid UTF-8 sequence: above any code point.
inline constexpr char32_t kInvalidCodePoint = 0x110000;

inline constexpr char32_t kSoftHyphen = 0x00AD;

// Most of what is pasted is ASCII, and the questions below are asked of
// every character of a paste: their ASCII answers are given here, inline, and
// the rest (ICU's tables, multi-byte sequences) out of line.
namespace code_points_detail {
CodePoint DecodeMultiByteAt(std::string_view text, std::size_t pos);
bool IsLetterBeyondAscii(char32_t c);
bool IsDigitBeyondAscii(char32_t c);
bool IsWhiteSpaceBeyondAscii(char32_t c);
bool IsInvisibleBeyondAscii(char32_t c);
}  // namespace code_points_detail

// Decodes the UTF-8 sequence at `pos` (< text.size()). Overlong forms,
// surrogates and values past U+10FFFF are invalid, so every code point has
// exactly one spelling and a name can't hide behind another one.
inline CodePoint DecodeAt(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};
  return code_points_detail::DecodeMultiByteAt(text, pos);
}

// A letter: an ASCII letter, or outside ASCII any code point that is not
// white space, punctuation, a symbol, a digit, a mark, a control or format
// character, private use (icon fonts put their pictures there) or an emoji.
// Code points Unicode has not assigned yet count as letters, so that a name
// in a script newer than the tables is still one; those set aside for emoji
// do not. Full-width letters ('ｓ') and ideographic marks of repetition ('々')
// are letters.
inline bool IsLetter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return code_points_detail::IsLetterBeyondAscii(c);
}

// A decimal digit of any script: '0'-'9', the full-width '２', the
// Arabic-Indic '٣'.
inline bool IsDigit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return code_points_detail::IsDigitBeyondAscii(c);
}

// Joins the letters around it into one word without being a letter itself:
// a combining mark, the soft hyphen, the zero-width joiner and non-joiner.
bool IsWithinWord(char32_t c);

// Separates words for the eye: Unicode's White_Space (tabs, line ends, the
// no-break and ideographic spaces among them), and the invisible characters
// that only mark a place, such as the zero-width space or a byte order mark.
// No ASCII character is drawn as nothing.
inline bool IsWhiteSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return code_points_detail::IsWhiteSpaceBeyondAscii(c);
}

// Shows nothing: white space, a control character, or any code point Unicode
// says to draw as nothing (the soft hyphen and the joiners among them).
inline bool IsInvisible(char32_t c) {
  if (c < 0x80) return c <= ' ' || c == 0x7F;  // white space and controls
  return code_points_detail::IsInvisibleBeyondAscii(c);
}

// `text` without the invisible code points (IsInvisible) at either end; a
// byte that starts no valid sequence is visible.
std::string_view TrimInvisible(std::string_view text);

// True when `text` holds no visible code point, as the empty text.
bool IsInvisibleText(std::string_view text);

// `text` without its soft hyphens: a page puts them where a word may be
// broken, and they are no part of the word. Bytes that start no valid
// sequence stay; they can then meet and spell a code point of their own, so
// only for valid UTF-8 is the result free of soft hyphens for sure.
std::string WithoutSoftHyphens(std::string_view text);
