#include "batch/domain_word.h"

#include <array>
#include <cstddef>

namespace {

// What a byte sequence at one place of the text decodes to.
struct CodePoint {
  char32_t value;
  std::size_t size;  // bytes it takes; 1 for a byte that starts no valid sequence
};

// Marks a byte that starts no valid UTF-8 sequence: above any code point.
constexpr char32_t kInvalid = 0x110000;

// Decodes the UTF-8 sequence at `pos` (< text.size()). Overlong forms,
// surrogates and values past U+10FFFF are invalid, so every code point has
// exactly one spelling and a name can't hide behind another one.
CodePoint Decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t size;
  char32_t value;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (text.size() - pos < size) return {kInvalid, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kInvalid, 1};
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {kInvalid, 1};
  return {value, size};
}

struct Range {
  char32_t first, last;
};

// Code points outside ASCII that are not letters. Scripts are too many to list
// letter by letter, so this goes the other way: it lists the blocks of white
// space, punctuation and symbols a copied page brings along (no-break spaces,
// dashes, curly quotes, guillemets, arrows, check marks, emoji) and counts the
// rest as letters. Combining accents stay letters: 'bu\u0308cher' is a word.
constexpr std::array<Range, 15> kNotLetters{{
    {0x0080, 0x00BF},    // C1 controls, no-break space, Latin-1 punctuation and signs
    {0x00D7, 0x00D7},    // multiplication sign
    {0x00F7, 0x00F7},    // division sign
    {0x2000, 0x206F},    // general punctuation: spaces, dashes, quotes, bullets
    {0x20A0, 0x20CF},    // currency signs
    {0x2190, 0x2BFF},    // arrows, maths, technical, box drawing, shapes, dingbats
    {0x3000, 0x303F},    // CJK spaces and punctuation
    {0xFE00, 0xFE6F},    // variation selectors, vertical and small punctuation
    {0xFEFF, 0xFEFF},    // byte order mark
    {0xFF00, 0xFF20},    // fullwidth punctuation and digits
    {0xFF3B, 0xFF40},    // fullwidth brackets and accents
    {0xFF5B, 0xFF65},    // fullwidth brackets, halfwidth CJK punctuation
    {0xFFF0, 0xFFFF},    // specials, the replacement character among them
    {0x1F000, 0x1FAFF},  // game symbols, emoji, pictographs
    {0xE0000, 0xE007F},  // tag characters (emoji flags)
}};

bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

bool IsLetter(char32_t c) {
  if (c < 0x80) return IsAsciiLetter(c);
  if (c == kInvalid) return false;
  for (const Range& r : kNotLetters)
    if (c >= r.first && c <= r.last) return false;
  return true;
}

// White space of any script: what separates words for the eye.
bool IsSpace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Ends a word: white space, control characters, ASCII marks that never sit
// inside a name or an address, and every code point outside ASCII that is not
// a letter. An invalid byte does not end a word; it spoils the word instead.
bool EndsWord(char32_t c) {
  if (c == kInvalid) return false;
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x80) {
    constexpr std::string_view kMarks = " \"'()<>[]{},;|`";
    return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
  }
  return !IsLetter(c);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if ((text[i] | 0x20) != prefix[i]) return false;
  return true;
}

// Drops ASCII punctuation from both ends: the full stop ending a sentence, a
// colon after a label, a star marking a row.
std::string_view TrimPunctuation(std::string_view word) {
  const auto punctuation = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !IsAsciiAlnum(u);
  };
  while (!word.empty() && punctuation(word.front())) word.remove_prefix(1);
  while (!word.empty() && punctuation(word.back())) word.remove_suffix(1);
  return word;
}

// The host of an address "scheme://user@host:port/path?query#part", or
// nothing when `word` does not start with a scheme and "://".
std::optional<std::string_view> AddressHost(std::string_view word) {
  const std::size_t colon = word.find("://");
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiLetter(word[0]))
    return std::nullopt;
  for (const char c : word.substr(0, colon))
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  std::string_view host = word.substr(colon + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
    host.remove_prefix(at + 1);
  if (const std::size_t port = host.rfind(':'); port != std::string_view::npos)
    host = host.substr(0, port);
  return host;
}

// Calls `visit` with each word of `text` until it returns true.
template <typename Visit>
void ForEachWord(std::string_view text, Visit visit) {
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const CodePoint cp = Decode(text, pos);
    if (EndsWord(cp.value)) {
      if (pos > start && visit(text.substr(start, pos - start))) return;
      start = pos + cp.size;
    }
    pos += cp.size;
  }
  if (pos > start) visit(text.substr(start, pos - start));
}

// The name a word stands for, if it stands for one.
std::optional<std::string_view> NameOfWord(std::string_view word) {
  word = TrimPunctuation(word);
  const std::optional<std::string_view> host = AddressHost(word);
  if (!host) {
    if (IsDomainLikeWord(word)) return word;
    return std::nullopt;
  }
  // "www." names the web server, not the site a search is about; but in
  // "www.com" it is the name itself.
  if (StartsWithNoCase(*host, "www.") && IsDomainLikeWord(host->substr(4)))
    return host->substr(4);
  if (IsDomainLikeWord(*host)) return host;
  return std::nullopt;
}

bool IsLabel(std::string_view label) {
  if (label.empty() || label.front() == '-' || label.back() == '-') return false;
  for (std::size_t pos = 0; pos < label.size();) {
    const CodePoint cp = Decode(label, pos);
    if (!IsLetter(cp.value) && !IsAsciiDigit(cp.value) && cp.value != '-') return false;
    pos += cp.size;
  }
  return true;
}

// The last label of a name: two or more letters, or punycode.
bool IsTopLabel(std::string_view label) {
  if (StartsWithNoCase(label, "xn--") && label.size() > 4) {
    for (const char c : label)
      if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
  }
  std::size_t letters = 0;
  for (std::size_t pos = 0; pos < label.size();) {
    const CodePoint cp = Decode(label, pos);
    if (!IsLetter(cp.value)) return false;
    pos += cp.size;
    ++letters;
  }
  return letters >= 2;
}

}  // namespace

bool IsDomainLikeWord(std::string_view word) {
  std::size_t labels = 0;
  for (;;) {
    const std::size_t dot = word.find('.');
    const std::string_view label = word.substr(0, dot);
    if (!IsLabel(label)) return false;
    ++labels;
    if (dot == std::string_view::npos) return labels >= 2 && IsTopLabel(label);
    word.remove_prefix(dot + 1);
  }
}

std::optional<std::string> FirstDomainLikeWord(std::string_view text) {
  std::optional<std::string> name;
  ForEachWord(text, [&](std::string_view word) {
    if (const std::optional<std::string_view> found = NameOfWord(word))
      name.emplace(*found);
    return name.has_value();
  });
  return name;
}

bool IsBareWord(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = Decode(text, pos);
    if (IsSpace(cp.value)) return false;
    pos += cp.size;
  }
  return !AddressHost(text).has_value();
}

bool IsPageFurniture(std::string_view item) {
  for (std::size_t dot = item.find('.'); dot != std::string_view::npos;
       dot = item.find('.', dot + 1)) {
    if (dot + 1 < item.size() && IsLetter(Decode(item, dot + 1).value)) return false;
  }
  return true;
}
