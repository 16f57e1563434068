#pragma once

#include <string>

#include "lookup/count_source.h"

class FileService;

// Where the page source puts each result page, in the working directory.
inline constexpr char kPageFile[] = "google.html";

// Picks the reported number of results out of a result page whose commas and
// line ends are already gone (as ReadFileItems gives it): "0" when the page
// says "did not match any documents"; otherwise the text between the "<b>"
// after the third ">" following "Results" and the next "<". False, with
// *count untouched, when the page has no "Results" or no "<" to end the count.
bool ExtractResultCount(const std::string& page, std::string* count);

// Why a result page gives no count.
enum class PageProblem {
  kEmptyPage = 1,
  kNoCount,         // a page, but none that holds a count
  kJavaScript,      // a page asking for JavaScript
  kConsent,         // a cookie-consent page, or a redirect to one
  kUnusualTraffic,  // a page about unusual traffic from the user's network
};

// Why a page without a count gives none: a page asking for JavaScript, one
// asking for cookie consent (or a download that ended on a consent address),
// one about unusual traffic, or plainly none (kNoCount).
PageProblem WhyNoCount(const std::string& page, const std::string& finalUrl);

// The problem as the lookup hands it on: its words, and whether the next
// name would meet it too (every refusal page would).
AnswerProblem DescribePageProblem(PageProblem problem);

// Counts read off the engine's result page for people: the search for the
// quoted name is downloaded into kPageFile, read back with the item reader
// and searched for the count's markers.
class PageCountSource : public CountSource {
 public:
  // `engine` is scheme and host, with an optional port, and no trailing
  // slash; `files` is the open-file table the page is read through.
  PageCountSource(std::string engine, FileService& files);

  HttpRequest Request(const std::string& name) const override;
  SourceReading Read(const DownloadOutcome& download) const override;
  std::string ViewAddress(const std::string& name) const override;
  // Every page goes through the one kPageFile, and an engine for people
  // takes a burst of questions for a robot's.
  int MostInFlight() const override { return 1; }

 private:
  std::string engine_;
  FileService& files_;
};
