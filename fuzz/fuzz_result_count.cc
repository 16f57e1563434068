// Picks a count out of arbitrary pages: "0" for a page with no match,
// otherwise a part of the page that holds no '<'. The page's markers are
// found where a plain search finds them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lookup/find_marker.h"
#include "lookup/page_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  // A marker taken from the page itself, or one that is hardly ever there.
  const std::string_view own = std::string_view(page).substr(size / 3, size % 97);
  for (const std::string_view marker : {own, std::string_view("Results")})
    if (FindMarker(page, marker) != page.find(marker)) std::abort();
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
