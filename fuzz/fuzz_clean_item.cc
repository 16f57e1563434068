// Cleans arbitrary items: the name is a part of the item with no blank at
// either end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/clean_item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string item(reinterpret_cast<const char*>(data), size);
  const std::string name = CleanItem(item);
  if (item.find(name) == std::string::npos) std::abort();
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) std::abort();
  std::string trimmed = name;
  TrimBlanks(trimmed);
  if (trimmed != name) std::abort();
  if (name.find('\t') != std::string::npos) std::abort();  // one table cell at most
  return 0;
}
