#include "batch/result_line.h"

#include <unicode/unistr.h>

#include "lookup/lookup_result.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// `text` with its case folded (Unicode's full default folding), as UTF-8. A
// byte that starts no valid UTF-8 sequence folds to U+FFFD; the byte order
// of the whole line still tells such names apart.
std::string Folded(const std::string& text) {
  std::string folded;
  icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(folded);
  return folded;
}

}  // namespace

std::string PaddedCount(const std::string& countText) {
  std::string padded;
  if (countText.size() < 4) padded.assign(4 - countText.size(), '0');
  padded += countText;
  return padded;
}

std::string ResultLine(const std::string& countText, const std::string& name) {
  return PaddedCount(countText) + "  " + name;
}

std::string ResultLine(const LookupResult& result) {
  return ResultLine(result.countText, result.name);
}

SortableResultLine::SortableResultLine(const std::string& countText,
                                       const std::string& name)
    : line_(ResultLine(countText, name)), foldedName_(Folded(name)) {
  countEnd_ = line_.size() - name.size() - 2;
  const std::string_view count = std::string_view(line_).substr(0, countEnd_);
  numeric_ = AllDigits(count);
  if (numeric_)
    while (digitsStart_ < countEnd_ && line_[digitsStart_] == '0') ++digitsStart_;
}

SortableResultLine::SortableResultLine(const LookupResult& result)
    : SortableResultLine(result.countText, result.name) {}

bool SortableResultLine::operator<(const SortableResultLine& other) const {
  if (numeric_ != other.numeric_) return numeric_;
  const std::string_view a = std::string_view(line_).substr(0, countEnd_);
  const std::string_view b = std::string_view(other.line_).substr(0, other.countEnd_);
  if (numeric_) {
    // Without leading zeros, a shorter run of digits is a smaller number.
    const std::string_view da = a.substr(digitsStart_), db = b.substr(other.digitsStart_);
    if (da.size() != db.size()) return da.size() < db.size();
    if (const int c = da.compare(db); c != 0) return c < 0;
  } else if (const int c = a.compare(b); c != 0) {
    return c < 0;
  }
  if (const int c = foldedName_.compare(other.foldedName_); c != 0) return c < 0;
  return line_ < other.line_;
}
