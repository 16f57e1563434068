#pragma once

#include <string>
#include <string_view>

struct LookupResult;

// A line of the result list: the count text padded on the left with "0" to
// four characters, two blanks, the name: '0007  example.com'. It is made
// from a lookup's result for display and copying only; building it and the
// list's order live here, for every user.

std::string ResultLine(const std::string& countText, const std::string& name);
// The line of a lookup's result.
std::string ResultLine(const LookupResult& result);

// The order of the result list, fewest results first: by the count at the
// front of the line taken as a whole number (of any length), smallest first;
// lines whose count is not a number ("????") after every number. Returns <0,
// 0 or >0; 0 when both counts are equal, whatever the rest of the lines.
int CompareCounts(std::string_view lineA, std::string_view lineB);

// CompareCounts, then the whole line in byte order. Needs no locale.
bool ResultLineLess(std::string_view a, std::string_view b);

// A result line with its count key taken out once, for a list that compares
// its lines often; ordered exactly as ResultLineLess orders the lines.
class SortableResultLine {
 public:
  explicit SortableResultLine(std::string line);
  const std::string& line() const { return line_; }
  bool operator<(const SortableResultLine& other) const;

 private:
  std::string line_;
  std::size_t digitsStart_ = 0;  // the count's digits without leading zeros
  std::size_t digitsEnd_ = 0;
  bool numeric_ = false;
};
