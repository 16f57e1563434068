#include "batch/clean_item.h"

void TrimBlanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

std::string CleanItem(std::string_view text) {
  if (const std::size_t p = text.find(". "); p != std::string_view::npos)
    text.remove_prefix(p + 2);
  if (const std::size_t p = text.find("- "); p != std::string_view::npos) {
    text.remove_prefix(p + 2);
    // Keep up to and including the first blank; with none, keep it all
    // rather than lose the name.
    if (const std::size_t blank = text.find(' '); blank != std::string_view::npos)
      text = text.substr(0, blank + 1);
  }
  std::string name(text);
  TrimBlanks(name);
  return name;
}
