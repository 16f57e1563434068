// Cleans arbitrary input, both as one item and as a whole paste: every name is
// a part of what was pasted (soft hyphens aside), never invisible in a paste
// and never more than one table cell; a domain-like word found in text is
// one, and finds itself.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "names/clean_item.h"
#include "names/code_points.h"
#include "names/domain_word.h"
#include "textfiles/item_reader.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckItem(const std::string& item) {
  const std::string name = CleanItem(item);
  Check(WithoutSoftHyphens(item).find(WithoutSoftHyphens(name)) != std::string::npos);
  std::string trimmed = name;
  TrimBlanks(trimmed);
  Check(trimmed == name);
  Check(name.find('\t') == std::string::npos);  // one table cell at most
}

void CheckDomainWords(std::string_view text) {
  const std::optional<std::string> word = FirstDomainLikeWord(text);
  if (!word) return;
  Check(WithoutSoftHyphens(*word) == *word);
  Check(WithoutSoftHyphens(text).find(*word) != std::string::npos);
  Check(IsDomainLikeWord(*word));
  Check(!IsPageFurniture(*word));
  Check(IsBareWord(*word));
  Check(FirstDomainLikeWord(*word) == word);
}

void CheckPaste(std::string_view paste) {
  std::vector<std::string_view> items;
  std::size_t pos = 0;
  do {
    items.push_back(ReadNextItem(paste, &pos));
  } while (pos < paste.size());
  const std::string visible = WithoutSoftHyphens(paste);
  for (const std::string& name : CleanNames(items)) {
    Check(!IsInvisibleText(name));
    Check(name.find('\t') == std::string::npos);
    Check(visible.find(WithoutSoftHyphens(name)) != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckItem(text);
  CheckDomainWords(text);
  CheckPaste(text);
  return 0;
}
