#pragma once

#include <optional>
#include <string>
#include <string_view>

// Telling domain names apart from the rest of what a user copies off a web
// page along with them: titles, table headers, row numbers, dates, pager lines.
// Text is UTF-8. A letter is an ASCII letter or any other code point that is
// not white space, punctuation or a symbol, as Unicode's own tables say, nor
// a digit, a mark, or a control, format or private-use character (IsLetter in
// code_points.h); a digit is a decimal digit of any script; a byte that
// starts no valid UTF-8 sequence is neither. Full-width forms are
// letters and digits ('ｓｈｏｐ２４.ｊｐ'). A combining mark, a soft hyphen
// and a zero-width joiner or non-joiner inside a word belong to it
// ('bu\u0308cher.de', 'می\u200Cخواهم.ir'), and soft hyphens, which a page
// puts where a word may be broken, are no part of the name ('ex\u00ADample.com'
// is 'example.com').

// True when `word`, its soft hyphens dropped, is domain-like: labels of
// letters, digits and hyphens (and the marks and joiners between them) joined
// by dots; at least two labels; no label empty, starting with anything but a
// letter or digit, or ending with a hyphen; the last label two or more
// letters only, or "xn--" and its ASCII punycode ('bücher.de',
// 'xn--bcher-kva.de', 'example.co.uk', '佐々木.jp').
bool IsDomainLikeWord(std::string_view word);

// The first domain-like word of `text`, without its soft hyphens. Words are
// separated by white space, tabs, and characters no name holds (quotes,
// brackets, commas, semicolons, '<', '>', '|', and punctuation, symbols and
// emoji outside ASCII, such as the Arabic comma or the Devanagari danda);
// ASCII punctuation at either end of a word is not part of it ("example.com."
// at the end of a sentence). An address ("https://www.example.com:8080/page")
// gives its host, without a leading "www.", port or user part.
std::optional<std::string> FirstDomainLikeWord(std::string_view text);

// True when `text` is one word as typed: it holds no white space of any script
// (tabs, Unicode's White_Space and invisible marks of a place such as the
// zero-width space) and is not an address.
bool IsBareWord(std::string_view text);

// True when nowhere in `item` a dot is followed by a letter (soft hyphens
// between them aside): no word of it can be a name ("Showing 1 to 25 of 325",
// "#\tDomain\tBL", "2026-12-13", or "143" cut out of "7,143,729" at its
// commas). 'a&b.com' is not furniture.
bool IsPageFurniture(std::string_view item);
