// Picks a count out of arbitrary pages: "0" for a page with no match,
// otherwise a part of the page that holds no '<'.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lookup/page_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::string count;
  if (!ExtractResultCount(page, &count)) return 0;
  if (page.find("did not match any documents") != std::string::npos) {
    if (count != "0") std::abort();
    return 0;
  }
  if (count.find('<') != std::string::npos) std::abort();
  if (page.find(count) == std::string::npos) std::abort();
  return 0;
}
