/*
 * Formats result lines and sorts them by parsing the count back out of the finished text,
 * comparing digit strings rather than integers so that no count can overflow.
 */
#include "batch/result_order.h"

std::string ResultLine(const std::string& countText, const std::string& name) {
  std::string line;
  if (countText.size() < 4) line.assign(4 - countText.size(), '0');
  line += countText;
  line += "  ";
  line += name;
  return line;
}

bool CountKey(std::string_view line, std::string_view* digits) {
  std::size_t end = 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  // A count is a run of digits ended by the blanks before the name.
  if (end == 0 || (end < line.size() && line.compare(end, 2, "  ") != 0)) return false;
  // "0007" leaves "7"; "0000" leaves an empty view, shorter than any other number and so first.
  std::size_t start = 0;
  while (start < end && line[start] == '0') ++start;
  *digits = line.substr(start, end - start);
  return true;
}

int CompareCountKeys(bool numericA, std::string_view a, bool numericB,
                     std::string_view b) {
  if (numericA != numericB) return numericA ? -1 : 1;
  // Two non-numbers tie here, so ResultLineLess orders them by their bytes.
  if (!numericA) return 0;
  // Relies on stripped zeros: "7" precedes "12" by length, though byte order would reverse them.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

int CompareCounts(std::string_view lineA, std::string_view lineB) {
  std::string_view a, b;
  // On false the view stays empty, and CompareCountKeys never reads it.
  const bool numericA = CountKey(lineA, &a);
  const bool numericB = CountKey(lineB, &b);
  return CompareCountKeys(numericA, a, numericB, b);
}

bool ResultLineLess(std::string_view a, std::string_view b) {
  const int byCount = CompareCounts(a, b);
  return byCount != 0 ? byCount < 0 : a < b;
}
