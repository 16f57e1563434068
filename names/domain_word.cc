#include "names/domain_word.h"

#include <cstddef>

#include "names/code_points.h"

namespace {

bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// Ends a word: white space, control characters, ASCII marks that never sit
// inside a name or an address, and every code point outside ASCII that is not
// a letter, a digit or a mark that joins letters (so the Arabic comma and the
// Devanagari danda after a name end it). An invalid byte does not end a word;
// it spoils the word instead.
bool EndsWord(char32_t c) {
  if (c == kInvalidCodePoint) return false;
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x80) {
    constexpr std::string_view kMarks = " \"'()<>[]{},;|`";
    return kMarks.find(static_cast<char>(c)) != std::string_view::npos;
  }
  return !IsLetter(c) && !IsDigit(c) && !IsWithinWord(c);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if ((text[i] | 0x20) != prefix[i]) return false;
  return true;
}

constexpr std::string_view kSoftHyphenSpelling = "\xC2\xAD";

// Drops ASCII punctuation from both ends: the full stop ending a sentence, a
// colon after a label, a star marking a row; and soft hyphens among it.
std::string_view TrimPunctuation(std::string_view word) {
  const auto punctuation = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !IsAsciiAlnum(u);
  };
  for (;;) {
    if (!word.empty() && punctuation(word.front()))
      word.remove_prefix(1);
    else if (word.starts_with(kSoftHyphenSpelling))
      word.remove_prefix(kSoftHyphenSpelling.size());
    else
      break;
  }
  for (;;) {
    if (!word.empty() && punctuation(word.back()))
      word.remove_suffix(1);
    else if (word.ends_with(kSoftHyphenSpelling))
      word.remove_suffix(kSoftHyphenSpelling.size());
    else
      break;
  }
  return word;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = DecodeAt(text, pos);
    if (cp.value == kInvalidCodePoint) return false;
    pos += cp.size;
  }
  return true;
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
    const CodePoint cp = DecodeAt(text, pos);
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

// A label starts with a letter or a digit: a mark or a joiner has nothing to
// join there.
bool IsLabel(std::string_view label) {
  if (label.empty() || label.back() == '-') return false;
  const char32_t first = DecodeAt(label, 0).value;
  if (!IsLetter(first) && !IsDigit(first)) return false;
  for (std::size_t pos = 0; pos < label.size();) {
    const CodePoint cp = DecodeAt(label, pos);
    if (!IsLetter(cp.value) && !IsDigit(cp.value) && !IsWithinWord(cp.value) &&
        cp.value != '-')
      return false;
    pos += cp.size;
  }
  return true;
}

// The last label of a name: two or more letters (with the marks between
// them), or punycode.
bool IsTopLabel(std::string_view label) {
  if (StartsWithNoCase(label, "xn--") && label.size() > 4) {
    for (const char c : label)
      if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
  }
  if (label.empty() || !IsLetter(DecodeAt(label, 0).value)) return false;
  std::size_t letters = 0;
  for (std::size_t pos = 0; pos < label.size();) {
    const CodePoint cp = DecodeAt(label, pos);
    if (IsLetter(cp.value))
      ++letters;
    else if (!IsWithinWord(cp.value))
      return false;
    pos += cp.size;
  }
  return letters >= 2;
}

// IsDomainLikeWord for a word without soft hyphens.
bool IsDomainLikeSpelling(std::string_view word) {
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

}  // namespace

bool IsDomainLikeWord(std::string_view word) {
  if (word.find(kSoftHyphenSpelling) == std::string_view::npos)
    return IsDomainLikeSpelling(word);
  // A byte that starts no valid sequence spoils the word anyway; and taking
  // soft hyphens out from between such bytes could join them into new code
  // points the word never held.
  return IsValidUtf8(word) && IsDomainLikeSpelling(WithoutSoftHyphens(word));
}

std::optional<std::string> FirstDomainLikeWord(std::string_view text) {
  std::optional<std::string> name;
  ForEachWord(text, [&](std::string_view word) {
    if (const std::optional<std::string_view> found = NameOfWord(word))
      name.emplace(WithoutSoftHyphens(*found));
    return name.has_value();
  });
  return name;
}

bool IsBareWord(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = DecodeAt(text, pos);
    if (IsWhiteSpace(cp.value)) return false;
    pos += cp.size;
  }
  return !AddressHost(text).has_value();
}

bool IsPageFurniture(std::string_view item) {
  for (std::size_t dot = item.find('.'); dot != std::string_view::npos;
       dot = item.find('.', dot + 1)) {
    // Soft hyphens between the dot and the letter do not count.
    for (std::size_t pos = dot + 1; pos < item.size();) {
      const CodePoint cp = DecodeAt(item, pos);
      if (cp.value != kSoftHyphen) {
        if (IsLetter(cp.value)) return false;
        break;
      }
      pos += cp.size;
    }
  }
  return true;
}
