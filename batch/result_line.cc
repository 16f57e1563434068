#include "batch/result_line.h"

#include "lookup/lookup_result.h"

namespace {

// The digits of a line's count without leading zeros ("" for zero), as
// [*start, *end), or false when the count is not a number.
bool CountKey(std::string_view line, std::size_t* start, std::size_t* end) {
  std::size_t e = 0;
  while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
  // A count is a run of digits ended by the blanks before the name.
  if (e == 0 || (e < line.size() && line.compare(e, 2, "  ") != 0)) return false;
  std::size_t s = 0;
  while (s < e && line[s] == '0') ++s;
  *start = s;
  *end = e;
  return true;
}

int CompareCountKeys(bool numericA, std::string_view a, bool numericB,
                     std::string_view b) {
  if (numericA != numericB) return numericA ? -1 : 1;
  if (!numericA) return 0;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

std::string ResultLine(const std::string& countText, const std::string& name) {
  std::string line;
  if (countText.size() < 4) line.assign(4 - countText.size(), '0');
  line += countText;
  line += "  ";
  line += name;
  return line;
}

std::string ResultLine(const LookupResult& result) {
  return ResultLine(result.countText, result.name);
}

int CompareCounts(std::string_view lineA, std::string_view lineB) {
  std::size_t sa = 0, ea = 0, sb = 0, eb = 0;
  const bool numericA = CountKey(lineA, &sa, &ea);
  const bool numericB = CountKey(lineB, &sb, &eb);
  return CompareCountKeys(numericA, lineA.substr(sa, ea - sa), numericB,
                          lineB.substr(sb, eb - sb));
}

bool ResultLineLess(std::string_view a, std::string_view b) {
  const int byCount = CompareCounts(a, b);
  return byCount != 0 ? byCount < 0 : a < b;
}

SortableResultLine::SortableResultLine(std::string line) : line_(std::move(line)) {
  numeric_ = CountKey(line_, &digitsStart_, &digitsEnd_);
}

bool SortableResultLine::operator<(const SortableResultLine& other) const {
  const std::string_view a(line_), b(other.line_);
  const int byCount = CompareCountKeys(
      numeric_, a.substr(digitsStart_, digitsEnd_ - digitsStart_), other.numeric_,
      b.substr(other.digitsStart_, other.digitsEnd_ - other.digitsStart_));
  return byCount != 0 ? byCount < 0 : a < b;
}
