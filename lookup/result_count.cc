#include "lookup/result_count.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lookup/search_address.h"
#include "platform/open_url.h"
#include "platform/text_files.h"
#include "platform/web_operations.h"

namespace {

std::string& Engine() {
  static std::string engine = kGoogleEngine;
  return engine;
}

WebOperations*& WebOverride() {
  static WebOperations* web = nullptr;
  return web;
}

// The text from just after the first `marker` on, or the whole text when the
// marker does not occur.
std::string_view After(std::string_view text, std::string_view marker) {
  const std::size_t p = text.find(marker);
  return p == std::string_view::npos ? text : text.substr(p + marker.size());
}

// Position of `needle` in `text`, or npos. Pages run to hundreds of
// kilobytes and the markers are near the top or absent: the C library's
// memmem is several times quicker than std::string::find over such a page.
std::size_t Find(std::string_view text, std::string_view needle) {
  const void* at = ::memmem(text.data(), text.size(), needle.data(), needle.size());
  return at ? static_cast<const char*>(at) - text.data() : std::string_view::npos;
}

}  // namespace

void SetLookupEngine(const std::string& engine) { Engine() = engine; }
const std::string& LookupEngine() { return Engine(); }
void SetLookupWebOperations(WebOperations* web) { WebOverride() = web; }
WebOperations& LookupWebOperations() {
  return WebOverride() ? *WebOverride() : RealWebOperations();
}

bool ExtractResultCount(const std::string& page, std::string* count) {
  if (Find(page, "did not match any documents") != std::string::npos) {
    *count = "0";
    return true;
  }
  const std::size_t results = Find(page, "Results");
  if (results == std::string::npos) return false;
  std::string_view text = std::string_view(page).substr(results);
  for (int i = 0; i < 3; ++i) text = After(text, ">");
  const std::size_t bold = text.find("<b>");
  // Without "<b>" the count starts at the third character.
  text = text.substr(
      bold == std::string_view::npos ? std::min<std::size_t>(2, text.size()) : bold + 3);
  const std::size_t end = text.find('<');
  if (end == std::string_view::npos) return false;
  count->assign(text.substr(0, end));
  return true;
}

void GetResultCount(const std::string& viewFlag, const std::string& domain,
                    std::string& countText, std::string* whyFailed) {
  std::string reason;
  const std::string address = SearchAddress(Engine(), domain);
  WebOperations& web = LookupWebOperations();
  if (viewFlag == "y" || viewFlag == "Y") {
    std::string ignored;  // the count is still looked up if no browser starts
    web.OpenUrl(address, kShowDefault, 0, &ignored);
  }
  std::string page;
  bool failed = true;
  if (!web.DownloadUrlToFile(address, kPageFile, &reason)) {
    // The page file may still hold an earlier name's page: never read it.
  } else {
    ReadFileItems(kPageFile, page);
    if (page.empty())
      reason = "the engine sent an empty page";
    else if (!ExtractResultCount(page, &countText))
      reason = "the page holds no result count";
    else
      failed = false;
  }
  if (failed) countText = kFailedCount;
  if (whyFailed) *whyFailed = failed ? reason : std::string();
}
