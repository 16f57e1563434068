#include "batch/clean_item.h"

#include <algorithm>
#include <optional>

#include "batch/code_points.h"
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
// cell that holds anything visible (a checkbox column copies as nothing, an
// empty cell of a web table often as a no-break space).
std::string FirstFilledCell(std::string_view row) {
  for (;;) {
    const std::size_t tab = row.find('\t');
    const std::string_view cell = TrimInvisible(row.substr(0, tab));
    if (!cell.empty() || tab == std::string_view::npos) return std::string(cell);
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
  } else if (IsDomainLikeWord(name)) {
    return WithoutSoftHyphens(name);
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
  names.reserve(items.size());  // a long paste then moves no name twice
  for (const std::string_view item : items) {
    if (item.empty()) continue;
    std::string name = CleanItem(item);
    // What cleaning leaves of a title can still be a stray word of it
    // ("Pending" out of "Deleted .com Domains - Pending Delete - ..."): no
    // name either, just like an item that holds none.
    if (lists_domains && IsPageFurniture(name)) continue;
    // A line of tabs alone cleans to nothing, a cell of a no-break space to
    // something no one can see; searching for either is no use.
    if (!IsInvisibleText(name)) names.push_back(std::move(name));
  }
  return names;
}
