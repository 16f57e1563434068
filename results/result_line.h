#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct LookupResult;

// A line of the result list: the count text padded on the left with "0" to
// four characters, two blanks, the name: '0007  example.com'. It is made
// from a lookup's result for display and copying only; building it and the
// list's order live here, for every user.

// The count as a line shows it: padded on the left with "0" to four
// characters ('0007', '2340000', '????').
std::string PaddedCount(std::string_view countText);
std::string ResultLine(std::string_view countText, std::string_view name);
// The line of a lookup's result.
std::string ResultLine(const LookupResult& result);

// The sort keys of a result line, taken out once, for a list that compares
// its lines often and keeps each line's count text and name anyway (it
// holds no copy of them). The order of the result list, fewest results
// first:
// - by the count taken as a whole number (of any length), smallest first;
//   counts that are not a number ("????") after every number, among
//   themselves by their text;
// - among equal counts by the name without regard to case (Unicode's full
//   case folding, then code point order: 'Zeta' follows 'alpha', and
//   'Éclair2' follows 'éclair1');
// - then by the whole line in byte order, so that the order is total.
// Needs no locale.
class ResultLineOrder {
 public:
  ResultLineOrder(std::string_view countText, std::string_view name);
  // Whether the line of `countA` and `nameA`, whose keys are `a`, comes
  // before that of `countB` and `nameB`, whose keys are `b`.
  static bool Before(const ResultLineOrder& a, std::string_view countA,
                     std::string_view nameA, const ResultLineOrder& b,
                     std::string_view countB, std::string_view nameB);

 private:
  // The name with its case folded; none when that is the name itself, as it
  // is for most names.
  std::unique_ptr<const std::string> foldedName_;
  std::uint32_t leadingZeros_ = 0;  // of a numeric count
  bool numeric_ = false;
};

// A result line with its sort keys (ResultLineOrder).
class SortableResultLine {
 public:
  SortableResultLine(const std::string& countText, const std::string& name);
  explicit SortableResultLine(const LookupResult& result);
  const std::string& line() const { return line_; }
  bool operator<(const SortableResultLine& other) const;

 private:
  std::string line_;
  std::size_t countEnd_ = 0;  // the count's end in the line
  ResultLineOrder order_;
};
