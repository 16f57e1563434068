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

std::string CleanItem(const std::string& item) {
  std::string text = item;
  if (const std::size_t p = text.find(". "); p != std::string::npos) text.erase(0, p + 2);
  if (const std::size_t p = text.find("- "); p != std::string::npos) {
    text.erase(0, p + 2);
    // Keep up to and including the first blank; with none, keep it all
    // rather than lose the name.
    if (const std::size_t blank = text.find(' '); blank != std::string::npos)
      text.erase(blank + 1);
  }
  TrimBlanks(text);
  return text;
}
