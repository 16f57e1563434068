/*
 * Turns the ways a lookup can fail into LookupFailure records and turns those records into words.
 * A builder such as DownloadFailure or AnswerFailure copies the facts of a failed download or
 * answer into a flat record, and Describe later rebuilds a DownloadOutcome from it, so both share
 * one set of phrases. The name tables map the kinds to fixed words and back. BlocksLaterNames
 * judges whether the next names would meet the same failure, and WallMessage composes the text for
 * the user from the failure, its remedy and the number of names left out.
 */
#include "lookup/lookup_failure.h"

#include <cstdio>

namespace {

// Whole seconds are written without a decimal, others rounded to one: 15000 ms gives "15 s", 1500
// ms gives "1.5 s".
std::string Seconds(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", ms.count() / 1000.0);
  return buf;
}

// `one` is used for exactly 1, `many` for everything else, 0 included. Both may carry a verb, as
// "name was" and "names were" do in WallMessage.
std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The phrases start in lower case and have no full stop, because WallMessage sets them after a
// colon and adds the stop itself. A success gives an empty string.
std::string Describe(const DownloadOutcome& d) {
  using Kind = DownloadOutcome::Kind;
  // There is no default case: a kind without a case of its own ends at the last return, which
  // gives the bare detail.
  switch (d.kind) {
    case Kind::kOk:
      return {};
    case Kind::kStopped:
      return "stopped";
    case Kind::kBadAddress:
      return "the address is not valid";
    case Kind::kClientFailed:
      return d.detail;
    case Kind::kConnectTimeout:
      return "no connection within " + Seconds(d.limit);
    case Kind::kNoAnswer:
      return "no answer within " + Seconds(d.limit);
    case Kind::kStalled:
      return "the page stalled for " + Seconds(d.limit) + " and was abandoned";
    case Kind::kTooSlow:
      return "the page took longer than " + Seconds(d.limit);
    case Kind::kTooLarge:
      // The shift divides by 1048576 and drops the remainder, so a limit of 5767168 bytes (5.5
      // times that) reads "5 MB".
      return "the page is larger than " + std::to_string(d.maxBytes >> 20) + " MB";
    case Kind::kTooManyRedirects:
      return "too many redirects";
    case Kind::kRefused:
      return "the engine refused the connection";
    case Kind::kUnknownHost:
      return "the engine's host name is unknown";
    case Kind::kHttpStatus:
      return "the engine answered HTTP " + std::to_string(d.status);
    case Kind::kWriteFailed:
      return "could not write the page file " + d.detail;
    case Kind::kBadHeader:
      return "a request header is not valid: " + d.detail;
    case Kind::kRedirectRefused:
      return "the service sent the request on to another address, which is not "
             "followed";
    case Kind::kCertificate:
      return "the server's certificate could not be verified (" + d.detail + ")";
    case Kind::kProxy:
      // The order picks the most specific fact: a status means the proxy did answer, a limit above
      // zero means the wait for it ran out, and with neither only the failure itself can be told.
      if (d.status != 0)
        return "the proxy " + d.proxy + " answered HTTP " + std::to_string(d.status);
      if (d.limit.count() > 0)
        return "no connection to the proxy " + d.proxy + " within " + Seconds(d.limit);
      return "the proxy " + d.proxy + " could not be reached";
    case Kind::kOther:
      return d.detail;
  }
  return d.detail;
}

namespace {

// Null when the problem has no text of its own and only the remedy kAskLater, which RemedyFor
// assumes for a missing wall anyway. The text is moved out of `problem`, so a caller must not read
// wallWhat afterwards.
std::shared_ptr<const AnswerWall> WallOf(AnswerProblem& problem) {
  if (problem.wallWhat.empty() && problem.remedy == WallRemedy::kAskLater) return nullptr;
  return std::make_shared<const AnswerWall>(
      AnswerWall{std::move(problem.wallWhat), problem.remedy});
}

}  // namespace

LookupFailure DownloadFailure(const DownloadOutcome& download, int tries) {
  LookupFailure f;
  f.kind = LookupFailure::Kind::kDownload;
  f.download = download.kind;
  f.status = static_cast<int>(download.status);
  f.tries = tries;
  f.limitMs = download.limit.count();
  f.maxBytes = download.maxBytes;
  // One field serves two purposes: for a proxy failure it holds the proxy, for every other kind
  // the detail. DownloadOf undoes this by the same test, so the two must change together.
  f.detail = download.kind == DownloadOutcome::Kind::kProxy ? download.proxy : download.detail;
  return f;
}

LookupFailure RateLimitFailure(const DownloadOutcome& download, int tries,
                               AnswerProblem problem) {
  // Starting from the download's record keeps its kind and status, which Describe falls back on
  // when the problem brings no words, and WallMessage quotes the status. Only the failure's kind
  // is then replaced.
  LookupFailure f = DownloadFailure(download, tries);
  f.kind = LookupFailure::Kind::kRateLimited;
  // Without a wait named by the server, the field keeps its default.
  if (download.retryAfter) f.waitAskedSeconds = download.retryAfter->count();
  f.problem = problem.code;
  f.words = std::move(problem.reason);
  f.wall = WallOf(problem);
  return f;
}

LookupFailure AnswerFailure(AnswerProblem problem, int tries) {
  LookupFailure f;
  f.kind = LookupFailure::Kind::kAnswer;
  // Kept in the record because BlocksLaterNames has nothing else to judge an answer by.
  f.answerBlocks = problem.blocksLaterNames;
  f.tries = tries;
  f.problem = problem.code;
  f.words = std::move(problem.reason);
  f.wall = WallOf(problem);
  return f;
}

LookupFailure NotLookedUpFailure(const std::string& why) {
  LookupFailure f;
  f.kind = LookupFailure::Kind::kNotLookedUp;
  // Stored without a lead-in, since Describe puts "not looked up: " before it.
  f.words = why;
  return f;
}

LookupFailure WaitingFailure(const std::string& why) {
  LookupFailure f;
  f.kind = LookupFailure::Kind::kWaiting;
  f.words = why;
  return f;
}

namespace {

// The download's end as its facts give it back.
DownloadOutcome DownloadOf(const LookupFailure& f) {
  // Restores only what Describe reads. A requested wait is not carried back.
  DownloadOutcome d;
  d.kind = f.download;
  d.status = f.status;
  d.limit = std::chrono::milliseconds(f.limitMs);
  d.maxBytes = f.maxBytes;
  if (f.download == DownloadOutcome::Kind::kProxy)
    d.proxy = f.detail;
  else
    d.detail = f.detail;
  return d;
}

}  // namespace

std::string Describe(const LookupFailure& f) {
  using Kind = LookupFailure::Kind;
  switch (f.kind) {
    case Kind::kNone:
      return {};
    case Kind::kDownload:
      return Describe(DownloadOf(f));
    case Kind::kRateLimited:
      // The problem's own words win over the download's. With three tries and no words, an HTTP
      // status of 429 reads "the engine answered HTTP 429 to all 3 tries"; with a single try the
      // ending is left out.
      if (!f.words.empty())
        return f.tries > 1 ? f.words + " at each of " + std::to_string(f.tries) + " tries"
                           : f.words;
      return f.tries > 1
                 ? Describe(DownloadOf(f)) + " to all " + std::to_string(f.tries) + " tries"
                 : Describe(DownloadOf(f));
    case Kind::kAnswer:
    case Kind::kWords:
    case Kind::kWaiting:
      return f.words;
    case Kind::kNotLookedUp:
      return "not looked up: " + f.words;
  }
  return f.words;
}

namespace {

struct Named {
  const char* name;
  int value;
};

// The first entry is also what NameOf gives for a value not in the table, so "none" must stay
// first. Names must be unique, as ValueOf takes the first match. A new kind needs an entry here to
// survive the way to a name and back.
constexpr Named kFailureNames[] = {
    {"none", static_cast<int>(LookupFailure::Kind::kNone)},
    {"download", static_cast<int>(LookupFailure::Kind::kDownload)},
    {"rate-limited", static_cast<int>(LookupFailure::Kind::kRateLimited)},
    {"answer", static_cast<int>(LookupFailure::Kind::kAnswer)},
    {"not-looked-up", static_cast<int>(LookupFailure::Kind::kNotLookedUp)},
    {"words", static_cast<int>(LookupFailure::Kind::kWords)},
    {"waiting", static_cast<int>(LookupFailure::Kind::kWaiting)},
};

using D = DownloadOutcome::Kind;
// The same rules hold as for the failure names; here the fallback in first place is "ok".
constexpr Named kDownloadNames[] = {
    {"ok", static_cast<int>(D::kOk)},
    {"stopped", static_cast<int>(D::kStopped)},
    {"bad-address", static_cast<int>(D::kBadAddress)},
    {"bad-header", static_cast<int>(D::kBadHeader)},
    {"client-failed", static_cast<int>(D::kClientFailed)},
    {"connect-timeout", static_cast<int>(D::kConnectTimeout)},
    {"no-answer", static_cast<int>(D::kNoAnswer)},
    {"stalled", static_cast<int>(D::kStalled)},
    {"too-slow", static_cast<int>(D::kTooSlow)},
    {"too-large", static_cast<int>(D::kTooLarge)},
    {"too-many-redirects", static_cast<int>(D::kTooManyRedirects)},
    {"redirect-refused", static_cast<int>(D::kRedirectRefused)},
    {"refused", static_cast<int>(D::kRefused)},
    {"unknown-host", static_cast<int>(D::kUnknownHost)},
    {"certificate", static_cast<int>(D::kCertificate)},
    {"proxy", static_cast<int>(D::kProxy)},
    {"http-status", static_cast<int>(D::kHttpStatus)},
    {"write-failed", static_cast<int>(D::kWriteFailed)},
    {"other", static_cast<int>(D::kOther)},
};

template <std::size_t N>
const char* NameOf(const Named (&names)[N], int value) {
  for (const Named& n : names)
    if (n.value == value) return n.name;
  return names[0].name;
}

// The match is exact, case included. An unknown name gives nothing rather than a fallback, so the
// caller can tell it from a real kind.
template <std::size_t N>
std::optional<int> ValueOf(const Named (&names)[N], std::string_view name) {
  for (const Named& n : names)
    if (name == n.name) return n.value;
  return std::nullopt;
}

}  // namespace

const char* KindName(LookupFailure::Kind kind) {
  return NameOf(kFailureNames, static_cast<int>(kind));
}

std::optional<LookupFailure::Kind> KindNamed(std::string_view name) {
  const std::optional<int> v = ValueOf(kFailureNames, name);
  return v ? std::optional(static_cast<LookupFailure::Kind>(*v)) : std::nullopt;
}

const char* DownloadName(DownloadOutcome::Kind kind) {
  return NameOf(kDownloadNames, static_cast<int>(kind));
}

std::optional<DownloadOutcome::Kind> DownloadNamed(std::string_view name) {
  const std::optional<int> v = ValueOf(kDownloadNames, name);
  return v ? std::optional(static_cast<DownloadOutcome::Kind>(*v)) : std::nullopt;
}

// True when asking for the next name would most likely fail the same way. Download kinds not
// listed, such as kHttpStatus, kTooLarge or kTooSlow, count as trouble with one name only.
bool BlocksLaterNames(const LookupFailure& f) {
  using Kind = LookupFailure::Kind;
  using Download = DownloadOutcome::Kind;
  switch (f.kind) {
    case Kind::kRateLimited:
      return true;
    case Kind::kAnswer:
      return f.answerBlocks;
    case Kind::kDownload:
      // An engine that takes the connection and then says nothing is as
      // unreachable as one that refuses it.
      return f.download == Download::kUnknownHost || f.download == Download::kRefused ||
             f.download == Download::kConnectTimeout ||
             f.download == Download::kNoAnswer || f.download == Download::kStalled ||
             f.download == Download::kCertificate || f.download == Download::kProxy ||
             // The same request is made for every name: a header that cannot
             // be sent, or a service that sends every request elsewhere,
             // fails the next name the same way.
             f.download == Download::kBadHeader ||
             f.download == Download::kRedirectRefused;
    default:
      return false;
  }
}

// Only an answer failure takes its remedy from its wall; all other kinds, and an answer without a
// wall, get kAskLater.
WallRemedy RemedyFor(const LookupFailure& f) {
  return f.kind == LookupFailure::Kind::kAnswer && f.wall ? f.wall->remedy
                                                          : WallRemedy::kAskLater;
}

// Builds up to three parts: what went wrong, the remedy's sentence, and the names left out with
// the advice to ask again. The tests run from special to general: an unknown host must come before
// the other download failures, and a wall's own text before the generic sentence for its kind.
std::string WallMessage(const Wall& wall, const WallWords& words) {
  using Download = DownloadOutcome::Kind;
  const LookupFailure& f = wall.failure;
  const std::string names = Plural(wall.inARow, "name", "names");
  std::string what;
  if (f.kind == LookupFailure::Kind::kDownload && f.download == Download::kUnknownHost)
    what =
        "This computer seems to be offline: the search engine's host name could not "
        "be looked up.";
  else if (f.kind == LookupFailure::Kind::kRateLimited && f.wall && !f.wall->what.empty())
    what = f.wall->what;
  else if (f.kind == LookupFailure::Kind::kRateLimited)
    what = "The search engine kept refusing to answer (HTTP " + std::to_string(f.status) +
           "), even after waiting, for the last " + names + ".";
  else if (f.kind == LookupFailure::Kind::kDownload)
    what = "The search engine could not be reached for the last " + names + ": " +
           Describe(f) + ".";
  else if (f.kind == LookupFailure::Kind::kAnswer && f.wall && !f.wall->what.empty())
    what = f.wall->what;
  else
    what = "The search engine gave no results for the last " + names + ": " +
           Describe(f) + ".";
  switch (RemedyFor(f)) {
    // Adds nothing here, because the advice to ask again closes the message below.
    case WallRemedy::kAskLater:
      break;
    case WallRemedy::kOtherSource:
      what += " " + words.otherSource;
      break;
    case WallRemedy::kCheckKey:
      what += " " + words.checkKey;
      break;
    case WallRemedy::kRenewQuota:
      what += " " + words.renewQuota;
      break;
  }
  // The last name of a list: nothing was left out.
  if (wall.notLookedUp == 0) return what + (words.askAgain.empty() ? "" : "\n\n" + words.askAgain);
  return what + "\n\n" + Plural(wall.notLookedUp, "name was", "names were") +
         " not looked up; " + (wall.notLookedUp == 1 ? "it is" : "they are") +
         " listed with ????. " + words.askAgain;
}
