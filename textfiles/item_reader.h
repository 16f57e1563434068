#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads comma- and line-separated items out of a text, the one way this
// program reads its text files:
// - an item ends at a comma, CR, LF or the pair CR LF; the separator is
//   consumed and is not part of the item;
// - blanks in front of an item are skipped, blanks at its end are dropped;
// - an item that starts with a double quote runs to the next double quote,
//   commas and line ends included; the quotes are not part of it, and any text
//   after the closing quote up to the next separator is dropped; an unclosed
//   quoted item runs to the end of the text;
// - a double quote inside an unquoted item is kept as text;
// - a blank line, or nothing between two commas, is an empty item.
// Blank means the space character only: tabs and other white space are text.
//
// Reads the item that starts at *pos and moves *pos past its separator. The
// item is a part of `text` (quotes and blanks excluded). At the end of the
// text it is the empty item.
std::string_view ReadNextItem(std::string_view text, std::size_t* pos);

// Replaces `text` with its items, read one after another from its start as
// ReadNextItem reads them, joined with no separator: what appending every
// item read would give, without a second copy of the text.
void JoinItems(std::string& text);
