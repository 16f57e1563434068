#include "lookup/page_source.h"

#include <algorithm>
#include <string_view>

#include "lookup/find_marker.h"
#include "lookup/search_address.h"
#include "textfiles/text_files.h"

namespace {

// The text from just after the first `marker` on, or the whole text when the
// marker does not occur.
std::string_view After(std::string_view text, std::string_view marker) {
  const std::size_t p = text.find(marker);
  return p == std::string_view::npos ? text : text.substr(p + marker.size());
}

}  // namespace

bool ExtractResultCount(const std::string& page, std::string* count) {
  if (FindMarker(page, "did not match any documents") != std::string::npos) {
    *count = "0";
    return true;
  }
  const std::size_t results = FindMarker(page, "Results");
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

PageProblem WhyNoCount(const std::string& page, const std::string& finalUrl) {
  using Kind = PageProblem;
  // Engines send these instead of results to clients they will not serve.
  if (FindMarker(page, "unusual traffic") != std::string::npos)
    return Kind::kUnusualTraffic;
  const std::size_t host = finalUrl.find("://");
  const std::string_view rest = host == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(finalUrl).substr(host + 3);
  if (rest.rfind("consent.", 0) == 0 || rest.find("/consent") != std::string_view::npos ||
      FindMarker(page, "Before you continue") != std::string::npos)
    return Kind::kConsent;
  for (const char* ask : {"enable JavaScript", "turn on JavaScript",
                          "JavaScript is disabled", "requires JavaScript", "enablejs"})
    if (FindMarker(page, ask) != std::string::npos) return Kind::kJavaScript;
  return Kind::kNoCount;
}

AnswerProblem DescribePageProblem(PageProblem problem) {
  AnswerProblem out;
  out.code = static_cast<int>(problem);
  switch (problem) {
    case PageProblem::kEmptyPage:
      out.reason = "the engine sent an empty page";
      break;
    case PageProblem::kNoCount:
      out.reason = "the page holds no result count";
      break;
    case PageProblem::kJavaScript:
      out.reason = "the engine asked for JavaScript, which this program does not run";
      break;
    case PageProblem::kConsent:
      out.reason = "the engine asked to accept its cookies first";
      break;
    case PageProblem::kUnusualTraffic:
      out.reason =
          "the engine saw unusual traffic from this network and refused to answer";
      break;
  }
  // The engine sends these instead of results to clients it will not serve:
  // the next name gets the same page.
  out.blocksLaterNames =
      problem != PageProblem::kEmptyPage && problem != PageProblem::kNoCount;
  // Those pages are for programs that run no JavaScript or keep no cookies,
  // like this one: a keyed count service answers such a program.
  if (out.blocksLaterNames) out.remedy = WallRemedy::kOtherSource;
  return out;
}

PageCountSource::PageCountSource(std::string engine, FileService& files)
    : engine_(std::move(engine)), files_(files) {}

HttpRequest PageCountSource::Request(const std::string& name) const {
  HttpRequest request;
  request.url = SearchAddress(engine_, name);
  request.localFile = kPageFile;
  return request;
}

std::string PageCountSource::ViewAddress(const std::string& name) const {
  return SearchAddress(engine_, name);
}

SourceReading PageCountSource::Read(const DownloadOutcome& download) const {
  SourceReading reading;
  // An error status has no page worth reading: the page file may still
  // hold an earlier name's page, and is read only after a good download.
  if (!download.ok()) {
    reading.kind = SourceReading::Kind::kDownloadFailed;
    return reading;
  }
  std::string page;
  ReadFileItems(files_, kPageFile, page);
  if (!page.empty() && ExtractResultCount(page, &reading.countText)) return reading;
  reading.kind = SourceReading::Kind::kProblem;
  reading.problem = DescribePageProblem(
      page.empty() ? PageProblem::kEmptyPage : WhyNoCount(page, download.finalUrl));
  return reading;
}
