#pragma once

#include <string>
#include <string_view>

struct LookupResult;

// A line of the result list: the count text padded on the left with "0" to
// four characters, two blanks, the name: '0007  example.com'. It is made
// from a lookup's result for display and copying only; building it and the
// list's order live here, for every user.

// The count as a line shows it: padded on the left with "0" to four
// characters ('0007', '2340000', '????').
std::string PaddedCount(const std::string& countText);
std::string ResultLine(const std::string& countText, const std::string& name);
// The line of a lookup's result.
std::string ResultLine(const LookupResult& result);

// A result line with its sort keys taken out once, for a list that compares
// its lines often. The order of the result list, fewest results first:
// - by the count taken as a whole number (of any length), smallest first;
//   counts that are not a number ("????") after every number, among
//   themselves by their text;
// - among equal counts by the name without regard to case (Unicode's full
//   case folding, then code point order: 'Zeta' follows 'alpha', and
//   'Éclair2' follows 'éclair1');
// - then by the whole line in byte order, so that the order is total.
// Needs no locale.
class SortableResultLine {
 public:
  SortableResultLine(const std::string& countText, const std::string& name);
  explicit SortableResultLine(const LookupResult& result);
  const std::string& line() const { return line_; }
  bool operator<(const SortableResultLine& other) const;

 private:
  std::string line_;
  std::size_t countEnd_ = 0;     // the count's end in the line
  std::size_t digitsStart_ = 0;  // a numeric count's digits without leading zeros
  bool numeric_ = false;
  std::string foldedName_;
};
