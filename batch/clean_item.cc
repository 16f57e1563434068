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
  if (name.find('\t') == std::string::npos) return name;
  // A row copied from a table: its cells joined by tabs. The name is the
  // first cell that holds anything (a checkbox column copies as nothing).
  std::string_view row(name);
  for (;;) {
    const std::size_t tab = row.find('\t');
    std::string cell(row.substr(0, tab));
    TrimBlanks(cell);
    if (!cell.empty() || tab == std::string_view::npos) return cell;
    row.remove_prefix(tab + 1);
  }
}
