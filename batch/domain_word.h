#pragma once

#include <optional>
#include <string>
#include <string_view>

// Telling domain names apart from the rest of what a user copies off a web
// page along with them: titles, table headers, row numbers, dates, pager lines.
// Text is UTF-8. A letter is an ASCII letter or any other code point that is
// not white space, punctuation or a symbol; a byte that starts no valid UTF-8
// sequence is never a letter.

// True when `word` is domain-like: labels of letters, digits and hyphens
// joined by dots; at least two labels; no label empty or starting or ending
// with a hyphen; the last label two or more letters only, or "xn--" and its
// ASCII punycode ('bücher.de', 'xn--bcher-kva.de', 'example.co.uk').
bool IsDomainLikeWord(std::string_view word);

// The first domain-like word of `text`. Words are separated by white space,
// tabs, and characters no name holds (quotes, brackets, commas, semicolons,
// '<', '>', '|', and punctuation, symbols and emoji outside ASCII); ASCII
// punctuation at either end of a word is not part of it ("example.com." at the
// end of a sentence). An address ("https://www.example.com:8080/page") gives
// its host, without a leading "www.", port or user part.
std::optional<std::string> FirstDomainLikeWord(std::string_view text);

// True when `text` is one word as typed: it holds no white space of any script
// (tabs included) and is not an address.
bool IsBareWord(std::string_view text);

// True when nowhere in `item` a dot is followed by a letter: no word of it can
// be a name ("Showing 1 to 25 of 325", "#\tDomain\tBL", "2026-12-13", or
// "143" cut out of "7,143,729" at its commas). 'a&b.com' is not furniture.
bool IsPageFurniture(std::string_view item);
