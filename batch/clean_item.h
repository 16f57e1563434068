#pragma once

#include <string>
#include <string_view>

// Removes blanks (the space character only) from both ends of `text`.
void TrimBlanks(std::string& text);

// Cleans one pasted item down to a bare name: drops everything up to the
// first ". " (list numbering), then everything up to the first "- " (a date
// in front) and whatever follows the next blank (a rank behind), then the
// blanks at both ends. '1. 01/14/03 - example.com (PR 0)' gives 'example.com'.
// When no blank follows the text after "- ", that text is the name
// ('3 - example.com' gives 'example.com'). What then still holds a tab is a
// row copied from a table: its first cell that is not empty once trimmed is
// the name ('\texample.com\t15\t2017' gives 'example.com'). The result may
// be empty.
std::string CleanItem(std::string_view item);
