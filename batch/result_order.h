#pragma once

#include <string>
#include <string_view>

// Builds a result line: the count text padded on the left with "0" to four
// characters, two blanks, the name: '0007  example.com'.
std::string ResultLine(const std::string& countText, const std::string& name);

// The order of the result list, fewest results first: by the count at the
// front of the line taken as a whole number (of any length), smallest first;
// lines whose count is not a number ("????") after every number. Returns <0,
// 0 or >0; 0 when both counts are equal, whatever the rest of the lines.
int CompareCounts(std::string_view lineA, std::string_view lineB);

// CompareCounts, then the whole line in byte order. Needs no locale.
bool ResultLineLess(std::string_view a, std::string_view b);

// The digits of a line's count without leading zeros ("" for zero), or
// false when the count is not a number: the key CompareCounts orders by, for
// callers that keep it beside each line.
bool CountKey(std::string_view line, std::string_view* digits);
int CompareCountKeys(bool numericA, std::string_view digitsA, bool numericB,
                     std::string_view digitsB);
