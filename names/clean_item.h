#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Removes blanks (the space character only) from both ends of `text`.
void TrimBlanks(std::string& text);

// Cleans one pasted item down to a bare name: drops everything up to the
// first ". " (list numbering), then everything up to the first "- " (a date
// in front) and whatever follows the next blank (a rank behind), then the
// blanks at both ends. '1. 01/14/03 - example.com (PR 0)' gives 'example.com'.
// When no blank follows the text after "- ", that text is the name
// ('3 - example.com' gives 'example.com').
// What is then still more than one word (it holds white space or a tab) or is
// an address gives its first domain-like word (see domain_word.h):
// '1.  example.com   2026-12-13   rank 93294' and '1\texample.com\t6882' give
// 'example.com', 'https://www.example.com/page' gives 'example.com'. With
// none, a row copied from a table (cells joined by tabs) gives its first cell
// that is not empty once trimmed of white space and whatever else shows
// nothing (IsInvisible: '\tExpired\t15' and '\u00A0\tExpired' give
// 'Expired'), and other text stays as it is. One word that is domain-like
// loses its soft hyphens ('ex\u00ADample.com' gives 'example.com'); one that
// is not ('a&b.com') is left alone: it may be what the user means to search.
// The result may be empty.
std::string CleanItem(std::string_view item);

// The names of a paste read into items, in order: each item that is not empty,
// cleaned (CleanItem), and no name that shows nothing (empty, or only white
// space, control characters and the like: IsInvisibleText). When the paste
// holds a domain-like word anywhere, it is a list of domains copied off a
// page, and items whose name is page furniture once cleaned (IsPageFurniture:
// titles and the stray words cleaning leaves of them, headers, pager lines,
// row numbers, numbers cut at their commas) give no name. A paste without any
// (a few typed words) gives every item's name. Names that occur twice are
// kept twice.
//
// With `fates`, it is told what became of each item: a name, nothing (an
// empty or invisible item), or left out of a list of domains because what
// cleaning left of it is not domain-like (a title, a header, a filter or
// pager line): costly to search, and no domain.
enum class ItemFate : std::uint8_t { kName, kBlank, kLeftOut };
std::vector<std::string> CleanNames(const std::vector<std::string_view>& items,
                                    std::vector<ItemFate>* fates = nullptr);

// How many lines of a text were left out whole: lines with an item left out
// and none that gave a name. `items` are the text's items read one after
// another (ReadNextItem), each a part of the one text, and `fates` theirs.
int LinesLeftOut(const std::vector<std::string_view>& items,
                 const std::vector<ItemFate>& fates);
