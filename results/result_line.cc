#include "results/result_line.h"

#include <unicode/unistr.h>

#include <algorithm>

#include "lookup/lookup_result.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// `text` with its case folded (Unicode's full default folding), as UTF-8. A
// byte that starts no valid UTF-8 sequence folds to U+FFFD; the byte order
// of the whole line still tells such names apart.
std::string Folded(std::string_view text) {
  // ASCII folds to its lower case alone; most names are ASCII, and ICU's
  // case tables stay unread for them.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string folded(text);
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return folded;
  }
  std::string folded;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .foldCase().toUTF8String(folded);
  return folded;
}

}  // namespace

std::string PaddedCount(std::string_view countText) {
  std::string padded;
  if (countText.size() < 4) padded.assign(4 - countText.size(), '0');
  padded += countText;
  return padded;
}

std::string ResultLine(std::string_view countText, std::string_view name) {
  std::string line = PaddedCount(countText);
  line += "  ";
  line += name;
  return line;
}

std::string ResultLine(const LookupResult& result) {
  return ResultLine(result.countText, result.name);
}

ResultLineOrder::ResultLineOrder(std::string_view countText, std::string_view name)
    // Padding adds zeros only: the padded count is a number when the count
    // text is one, or empty.
    : numeric_(countText.empty() || AllDigits(countText)) {
  if (numeric_)
    while (leadingZeros_ < countText.size() && countText[leadingZeros_] == '0')
      ++leadingZeros_;
  std::string folded = Folded(name);
  if (folded != name) foldedName_ = std::make_unique<const std::string>(std::move(folded));
}

bool ResultLineOrder::Before(const ResultLineOrder& a, std::string_view countA,
                             std::string_view nameA, const ResultLineOrder& b,
                             std::string_view countB, std::string_view nameB) {
  if (a.numeric_ != b.numeric_) return a.numeric_;
  if (a.numeric_) {
    // Without leading zeros, a shorter run of digits is a smaller number.
    const std::string_view da = countA.substr(a.leadingZeros_);
    const std::string_view db = countB.substr(b.leadingZeros_);
    if (da.size() != db.size()) return da.size() < db.size();
    if (const int c = da.compare(db); c != 0) return c < 0;
  } else if (const int c = PaddedCount(countA).compare(PaddedCount(countB)); c != 0) {
    return c < 0;
  }
  const std::string_view fa = a.foldedName_ ? *a.foldedName_ : nameA;
  const std::string_view fb = b.foldedName_ ? *b.foldedName_ : nameB;
  if (const int c = fa.compare(fb); c != 0) return c < 0;
  return ResultLine(countA, nameA) < ResultLine(countB, nameB);
}

SortableResultLine::SortableResultLine(const std::string& countText,
                                       const std::string& name)
    : line_(ResultLine(countText, name)),
      countEnd_(line_.size() - name.size() - 2),
      // Keyed by the padded count, which is what operator< hands on.
      order_(std::string_view(line_).substr(0, countEnd_), name) {}

SortableResultLine::SortableResultLine(const LookupResult& result)
    : SortableResultLine(result.countText, result.name) {}

bool SortableResultLine::operator<(const SortableResultLine& other) const {
  const std::string_view line = line_, otherLine = other.line_;
  return ResultLineOrder::Before(order_, line.substr(0, countEnd_),
                                 line.substr(countEnd_ + 2), other.order_,
                                 otherLine.substr(0, other.countEnd_),
                                 otherLine.substr(other.countEnd_ + 2));
}
