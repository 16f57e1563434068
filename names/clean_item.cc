#include "names/clean_item.h"

#include <algorithm>
#include <optional>

#include "names/code_points.h"
#include "names/domain_word.h"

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

namespace {

// CleanItem, telling in *domainLike whether the name it gives is a
// domain-like word: a long paste's names are checked once, not twice.
std::string CleanItemTelling(std::string_view text, bool* domainLike) {
  *domainLike = false;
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
    if (std::optional<std::string> word = FirstDomainLikeWord(name)) {
      *domainLike = true;
      return std::move(*word);
    }
  } else if (IsDomainLikeWord(name)) {
    *domainLike = true;
    // Most names have no soft hyphen: they are handed on, not copied.
    if (name.find("\xC2\xAD") != std::string::npos) name = WithoutSoftHyphens(name);
    return name;
  }
  if (name.find('\t') == std::string::npos) return name;
  return FirstFilledCell(name);
}

}  // namespace

std::string CleanItem(std::string_view text) {
  bool domainLike = false;
  return CleanItemTelling(text, &domainLike);
}

namespace {

// A name a list of domains may hold: a domain-like word, or one word shaped
// like a domain whose labels hold characters a registry would refuse
// ('a&b.com', which a user may mean as typed). Never what cleaning leaves
// of the page around a list: a header's stray ".com", a filter or title
// line with blanks in it, a pager's numbers.
bool MayNameADomain(std::string_view name) {
  if (IsDomainLikeWord(name)) return true;
  if (!IsBareWord(name) || IsPageFurniture(name)) return false;
  int labels = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = name.find('.', start);
    if (name.substr(start, dot == std::string_view::npos ? dot : dot - start).empty())
      return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

}  // namespace

std::vector<std::string> CleanNames(const std::vector<std::string_view>& items,
                                    std::vector<ItemFate>* fates) {
  if (fates) fates->assign(items.size(), ItemFate::kBlank);
  std::size_t index = 0;
  // Only a paste that names some domain can tell the lines around them apart;
  // in a few typed words, every word is meant.
  const bool lists_domains = std::any_of(items.begin(), items.end(), [](auto item) {
    return FirstDomainLikeWord(item).has_value();
  });
  std::vector<std::string> names;
  names.reserve(items.size());  // a long paste then moves no name twice
  for (const std::string_view item : items) {
    const std::size_t place = index++;
    if (item.empty()) continue;
    bool domainLike = false;
    std::string name = CleanItemTelling(item, &domainLike);
    // What cleaning leaves of a title can still be a stray word of it
    // ("Pending" out of "Deleted .com Domains - Pending Delete - ..."): no
    // name either, just like an item that holds none.
    // A line that cleans to nothing visible was blank to the user: it is
    // no name, and not worth a word either. A line of tabs alone cleans to
    // nothing, a cell of a no-break space to something no one can see.
    if (!domainLike && IsInvisibleText(name)) continue;
    // In a list of domains, what is not one is the page around them: a
    // header ("Deleted Domains - .com .net .org - Page 1 of 37" cleans to
    // ".com"), a filter line, a title with a count in it. Searching it
    // would cost a question and find no domain.
    if (lists_domains && !domainLike && !MayNameADomain(name)) {
      if (fates) (*fates)[place] = ItemFate::kLeftOut;
      continue;
    }
    if (fates) (*fates)[place] = ItemFate::kName;
    names.push_back(std::move(name));
  }
  return names;
}

int LinesLeftOut(const std::vector<std::string_view>& items,
                 const std::vector<ItemFate>& fates) {
  int lines = 0;
  bool leftOut = false, named = false;  // on the line under way
  const auto endLine = [&] {
    if (leftOut && !named) ++lines;
    leftOut = named = false;
  };
  for (std::size_t i = 0; i < items.size() && i < fates.size(); ++i) {
    // The separators between two items of one text: a line end among them
    // starts a new line.
    if (i > 0) {
      const char* from = items[i - 1].data() + items[i - 1].size();
      const char* to = items[i].data();
      if (from < to && std::string_view(from, static_cast<std::size_t>(to - from))
                               .find_first_of("\r\n") != std::string_view::npos)
        endLine();
    }
    leftOut = leftOut || fates[i] == ItemFate::kLeftOut;
    named = named || fates[i] == ItemFate::kName;
  }
  endLine();
  return lines;
}
