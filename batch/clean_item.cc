#include "batch/clean_item.h"

#include <algorithm>
#include <optional>

#include "batch/domain_word.h"

void TrimBlanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

namespace {

// A row copied from a table: its cells joined by tabs. The name is the first
// cell that holds anything (a checkbox column copies as nothing).
std::string FirstFilledCell(std::string_view row) {
  for (;;) {
    const std::size_t tab = row.find('\t');
    std::string cell(row.substr(0, tab));
    TrimBlanks(cell);
    if (!cell.empty() || tab == std::string_view::npos) return cell;
    row.remove_prefix(tab + 1);
  }
}

}  // namespace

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
  // Pages list a domain among row numbers, counts, dates and ranks, in table
  // cells or spaced out in plain text; the domain is what the user is after.
  // Tabs end words, so in a row this is the first cell holding one.
  if (!IsBareWord(name)) {
    if (std::optional<std::string> word = FirstDomainLikeWord(name))
      return std::move(*word);
  }
  if (name.find('\t') == std::string::npos) return name;
  return FirstFilledCell(name);
}

std::vector<std::string> CleanNames(const std::vector<std::string_view>& items) {
  // Only a paste that names some domain can tell the lines around them apart;
  // in a few typed words, every word is meant.
  const bool lists_domains = std::any_of(items.begin(), items.end(), [](auto item) {
    return FirstDomainLikeWord(item).has_value();
  });
  std::vector<std::string> names;
  for (const std::string_view item : items) {
    if (item.empty() || (lists_domains && IsPageFurniture(item))) continue;
    std::string name = CleanItem(item);
    // A line of tabs alone cleans to nothing; searching for nothing is no use.
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}
