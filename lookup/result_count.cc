#include "lookup/result_count.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lookup/search_address.h"
#include "textfiles/file_service.h"
#include "textfiles/text_files.h"
#include "web/open_url.h"
#include "web/web_operations.h"

namespace {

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

LookupFailure::Kind WhyNoCount(const std::string& page, const std::string& finalUrl) {
  using Kind = LookupFailure::Kind;
  // Engines send these instead of results to clients they will not serve.
  if (Find(page, "unusual traffic") != std::string::npos) return Kind::kUnusualTraffic;
  const std::size_t host = finalUrl.find("://");
  const std::string_view rest = host == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(finalUrl).substr(host + 3);
  if (rest.rfind("consent.", 0) == 0 || rest.find("/consent") != std::string_view::npos ||
      Find(page, "Before you continue") != std::string::npos)
    return Kind::kConsent;
  for (const char* ask : {"enable JavaScript", "turn on JavaScript",
                          "JavaScript is disabled", "requires JavaScript", "enablejs"})
    if (Find(page, ask) != std::string::npos) return Kind::kJavaScript;
  return Kind::kNoCount;
}

ResultCountLookup::ResultCountLookup(std::string engine, WebOperations& web,
                                     LookupSettings settings)
    : engine_(std::move(engine)), web_(web), settings_(std::move(settings)) {}

std::chrono::milliseconds ResultCountLookup::WaitAfter(
    int tries, const DownloadOutcome& refusal) const {
  if (refusal.retryAfter)
    return std::min<std::chrono::milliseconds>(*refusal.retryAfter,
                                               settings_.longestWait);
  if (settings_.backoff.empty()) return std::chrono::milliseconds(0);
  const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(tries - 1),
                                                 settings_.backoff.size() - 1);
  return settings_.backoff[step];
}

void ResultCountLookup::GetResultCount(const std::string& viewFlag,
                                       const std::string& domain, std::string& countText,
                                       LookupFailure* whyFailed) const {
  LookupFailure failure;
  const std::string address = SearchAddress(engine_, domain);
  const bool view = viewFlag == "y" || viewFlag == "Y";
  if (view) {
    std::string ignored;  // the count is still looked up if no browser starts
    web_.OpenUrl(address, kShowDefault, 0, &ignored);
  }
  const int maxTries = view ? 1 : std::max(1, settings_.maxTries);
  for (;;) {
    ++failure.tries;
    failure.download = web_.DownloadUrlToFile(address, kPageFile, nullptr);
    const long status = failure.download.status;
    const bool refused = failure.download.kind == DownloadOutcome::Kind::kHttpStatus &&
                         (status == 429 || status == 503);
    if (!refused) break;
    // Asking again at once only prolongs the engine's block: wait as asked.
    if (failure.tries >= maxTries) {
      failure.kind = LookupFailure::Kind::kRateLimited;
      break;
    }
    if (!web_.Wait(WaitAfter(failure.tries, failure.download))) {
      failure.download = {};
      failure.download.kind = DownloadOutcome::Kind::kStopped;
      break;
    }
  }
  if (failure.download.ok()) {
    // The page file may still hold an earlier name's page unless this
    // download succeeded: only then is it read.
    std::string page;
    FileService files;
    ReadFileItems(files, kPageFile, page);
    if (page.empty())
      failure.kind = LookupFailure::Kind::kEmptyPage;
    else if (!ExtractResultCount(page, &countText))
      failure.kind = WhyNoCount(page, failure.download.finalUrl);
  } else if (!failure) {
    failure.kind = LookupFailure::Kind::kDownload;
  }
  if (failure) countText = kFailedCount;
  if (whyFailed) *whyFailed = failure;
}
