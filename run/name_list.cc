/*
 * Each append records where a name ends, and lookups derive both bounds from those ends, so text
 * and ends must change together.
 */
#include "run/name_list.h"

void NameList::Append(const std::vector<std::string>& names) {
  // Grown once: a long paste's text is not copied over and over as it grows.
  std::size_t bytes = text_.size();
  for (const std::string& name : names) bytes += name.size();
  text_.reserve(bytes);
  ends_.reserve(ends_.size() + names.size());
  for (const std::string& name : names) {
    text_ += name;
    ends_.push_back(text_.size());
  }
}

void NameList::Clear() {
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  std::string().swap(text_);
  std::vector<std::size_t>().swap(ends_);
}

// After "ab" and "c", ends are 2 and 3, so At(1) views "c"; Append or Clear may invalidate it.
std::string_view NameList::At(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : ends_.at(index - 1);
  return std::string_view(text_).substr(begin, ends_.at(index) - begin);
}

std::vector<std::string> NameList::ToVector() const {
  std::vector<std::string> names;
  names.reserve(ends_.size());
  for (std::size_t i = 0; i < ends_.size(); ++i) names.emplace_back(At(i));
  return names;
}
