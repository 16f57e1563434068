/*
 * Looks up one name by asking the source for a request, fetching it, repeating while the answer
 * asks for a pause and tries remain, and turning the last download into a count or a failure. Look
 * drives that whole loop and blocks until it ends. LookupQueue sends most requests itself and
 * comes here for PauseBeforeNextTry and Conclude, so both paths retry and judge answers by the
 * same rules.
 */
#include "lookup/result_count.h"

#include <algorithm>

#include "lookup/count_digits.h"
#include "web/web_operations.h"

namespace {

bool AsksForAPause(const DownloadOutcome& download) {
  return download.kind == DownloadOutcome::Kind::kHttpStatus &&
         (download.status == 429 || download.status == 503);
}

}  // namespace

bool IsViewFlag(const std::string& viewFlag) {
  return viewFlag == "y" || viewFlag == "Y";
}

ResultCountLookup::ResultCountLookup(const CountSource& source, Transfers& transfers,
                                     Waiting& waiting, Browser& browser,
                                     LookupSettings settings)
    : source_(source),
      transfers_(transfers),
      waiting_(waiting),
      browser_(browser),
      settings_(std::move(settings)) {}

ResultCountLookup::ResultCountLookup(const CountSource& source, WebOperations& web,
                                     LookupSettings settings)
    : ResultCountLookup(source, web, web, web, std::move(settings)) {}

std::chrono::milliseconds ResultCountLookup::WaitAfter(
    int tries, const DownloadOutcome& refusal) const {
  // The service's own wait wins over the backoff table, even when shorter, but is cut to
  // longestWait; the table's steps are not cut.
  if (refusal.retryAfter)
    return std::min<std::chrono::milliseconds>(*refusal.retryAfter,
                                               settings_.longestWait);
  // Zero still means another try, made at once. Returning here also keeps size() - 1 below from
  // wrapping.
  if (settings_.backoff.empty()) return std::chrono::milliseconds(0);
  // `tries` includes the one just refused, so it starts at 1. With steps of 5 s and 20 s, try 1
  // waits 5 s, and tries 2 and 3 both wait 20 s.
  const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(tries - 1),
                                                 settings_.backoff.size() - 1);
  return settings_.backoff[step];
}

int ResultCountLookup::MostInFlight() const {
  // LookupQueue has room only below this number, so a source giving 0 would otherwise never be
  // asked.
  return std::max(1, source_.MostInFlight());
}

std::optional<AccountFacts> ResultCountLookup::AskAccount() const {
  const std::optional<HttpRequest> request = source_.AccountRequest();
  if (!request) return std::nullopt;
  // A failed download is passed on too: the source decides what it means for the account.
  return source_.ReadAccount(transfers_.Fetch(*request, nullptr));
}

// No value means the download is final and goes to Conclude. With maxTries 3, refusals of tries 1
// and 2 can pause, that of try 3 cannot.
std::optional<std::chrono::milliseconds> ResultCountLookup::PauseAfter(
    int tries, const DownloadOutcome& download, int maxTries) const {
  // Asking again at once only prolongs the block: wait as asked, unless the
  // answer says no wait would help.
  if (!AsksForAPause(download) || tries >= maxTries || source_.ReadPause(download).final)
    return std::nullopt;
  return WaitAfter(tries, download);
}

std::optional<std::chrono::milliseconds> ResultCountLookup::PauseBeforeNextTry(
    int tries, const DownloadOutcome& download) const {
  return PauseAfter(tries, download, std::max(1, settings_.maxTries));
}

LookupResult ResultCountLookup::Look(const std::string& viewFlag,
                                     const std::string& name) const {
  const bool view = IsViewFlag(viewFlag);
  if (view) {
    std::string ignored;  // the count is still looked up if no browser starts
    browser_.OpenUrl(source_.ViewAddress(name), &ignored);
  }
  // A queued question is paid for and answered minutes later, through a
  // run that keeps its task: one is never asked on its own.
  if (source_.Queued()) {
    LookupResult result;
    result.name = name;
    result.countText = kFailedCount;
    result.failure = NotLookedUpFailure("a queued source answers through a run");
    return result;
  }
  const HttpRequest request = source_.Request(name);
  // With the view flag the source is asked once, so a refusal ends the lookup without a wait.
  const int maxTries = view ? 1 : std::max(1, settings_.maxTries);
  int tries = 0;
  for (;;) {
    ++tries;
    DownloadOutcome download = transfers_.Fetch(request, nullptr);
    const std::optional<std::chrono::milliseconds> pause =
        PauseAfter(tries, download, maxTries);
    if (!pause) return Conclude(name, tries, std::move(download));
    if (!waiting_.Wait(*pause, WaitCause::kPause)) {
      // The stop replaces the refusal, so Conclude reports a stopped download rather than a rate
      // limit.
      DownloadOutcome stopped;
      stopped.kind = DownloadOutcome::Kind::kStopped;
      return Conclude(name, tries, std::move(stopped));
    }
  }
}

LookupResult ResultCountLookup::Conclude(std::string name, int tries,
                                         DownloadOutcome download) const {
  LookupResult result;
  result.name = std::move(name);
  // Still a pause asked for: the tries are used up, or the source says
  // waiting would not help.
  if (AsksForAPause(download)) {
    CountSource::PauseReading pause = source_.ReadPause(download);
    result.failure = pause.final ? AnswerFailure(std::move(pause.problem), tries)
                                 : RateLimitFailure(download, tries, std::move(pause.problem));
  } else if (download.ok() || download.kind == DownloadOutcome::Kind::kHttpStatus) {
    // Other error statuses are read as well, since a source may explain itself in the body.
    SourceReading reading = source_.Read(download);
    switch (reading.kind) {
      case SourceReading::Kind::kCount:
        // A text that is not plain digits is still kept and the failure stays kNone, so counted()
        // can be false without a failure.
        result.countText = std::move(reading.countText);
        // None unless the text is a plain run of digits: the page source takes
        // whatever the page holds at the count's place.
        result.count = CountFromDigits(result.countText);
        result.failure.tries = tries;
        return result;
      case SourceReading::Kind::kProblem:
        result.failure = AnswerFailure(std::move(reading.problem), tries);
        break;
      case SourceReading::Kind::kDownloadFailed:
        result.failure = DownloadFailure(download, tries);
        break;
    }
  } else {
    result.failure = DownloadFailure(download, tries);
  }
  // Every failure ends here, with `count` left empty.
  result.countText = kFailedCount;
  return result;
}

// `whyFailed` may be null; otherwise it is overwritten on success too, which clears an earlier
// failure.
void ResultCountLookup::GetResultCount(const std::string& viewFlag,
                                       const std::string& domain, std::string& countText,
                                       LookupFailure* whyFailed) const {
  LookupResult result = Look(viewFlag, domain);
  countText = std::move(result.countText);
  if (whyFailed) *whyFailed = std::move(result.failure);
}
