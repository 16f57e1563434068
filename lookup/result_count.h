#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lookup/lookup_failure.h"

class WebOperations;

// The count text of a lookup that could not read a count: it needs no
// padding and can never be mistaken for a number.
inline constexpr char kFailedCount[] = "????";

// Where each lookup puts the result page, in the working directory.
inline constexpr char kPageFile[] = "google.html";

// Picks the reported number of results out of a result page whose commas and
// line ends are already gone (as ReadFileItems gives it): "0" when the page
// says "did not match any documents"; otherwise the text between the "<b>"
// after the third ">" following "Results" and the next "<". False, with
// *count untouched, when the page has no "Results" or no "<" to end the count.
bool ExtractResultCount(const std::string& page, std::string* count);

// Why a page without a count gives none: a page asking for JavaScript, one
// asking for cookie consent (or a download that ended on a consent address),
// one about unusual traffic, or plainly none (kNoCount).
LookupFailure::Kind WhyNoCount(const std::string& page, const std::string& finalUrl);

// How patiently a lookup treats an engine that answers 429 or 503 ("too many
// requests", "unavailable"): it waits and asks again, at most `maxTries`
// times in all, waiting what the engine's Retry-After asks for (at most
// `longestWait`) or else the next step of `backoff` (the last step repeats).
struct LookupSettings {
  int maxTries = 3;
  std::chrono::milliseconds longestWait{120'000};
  std::vector<std::chrono::milliseconds> backoff{std::chrono::milliseconds(5'000),
                                                 std::chrono::milliseconds(15'000)};
};

// Looks names up on one engine through one set of web operations.
class ResultCountLookup {
 public:
  // `engine` is scheme and host, with an optional port, and no trailing slash.
  ResultCountLookup(std::string engine, WebOperations& web, LookupSettings settings = {});

  // Looks `domain` up as an exact phrase and sets `countText` to the number
  // of results the engine reports, as text, or to kFailedCount when the
  // download fails or the page holds no count; then *whyFailed (if given)
  // says why, and is cleared otherwise. A view flag of exactly "y" or "Y" also
  // shows the same search in the browser, and then the engine is asked once
  // only: the user is waiting for the browser, not for a retry. The page is
  // downloaded into kPageFile, which is left in place; a page from an earlier
  // lookup is never read as this one's.
  void GetResultCount(const std::string& viewFlag, const std::string& domain,
                      std::string& countText, LookupFailure* whyFailed = nullptr) const;

 private:
  // How long to wait after `tries` tries that ended in `refusal`.
  std::chrono::milliseconds WaitAfter(int tries, const DownloadOutcome& refusal) const;

  std::string engine_;
  WebOperations& web_;
  LookupSettings settings_;
};
