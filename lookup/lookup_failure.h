#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/download_outcome.h"

// What the user can do about a run stopped by a wall. The window and the
// command line each word it in their own terms (see WallWords).
enum class WallRemedy {
  kAskLater,     // wait, then ask again
  kOtherSource,  // the engine serves no program like this one; another
                 // count source gets past it
  kCheckKey,     // the service refused the key
  kRenewQuota,   // the service's quota is used up
};

// What a count source found wrong with an answer that held no count, in the
// source's own terms: each source knows its own answers (a page asking for
// JavaScript, a JSON body naming a used-up quota), the rules around it only
// need to know what to tell the user and whether the next name would fare
// the same.
struct AnswerProblem {
  int code = 0;        // the source's own kind of problem, for its tests
  std::string reason;  // in plain words, as the line's tooltip shows it
  bool blocksLaterNames = false;
  // How the message of a run stopped by this problem opens, when it should
  // say more than "no results for the last names"; and what the user can do.
  std::string wallWhat;
  WallRemedy remedy = WallRemedy::kAskLater;
};

// What the message of a run stopped by an answer says beyond its reason:
// how it opens, and what the user can do (AnswerProblem's wallWhat and
// remedy).
struct AnswerWall {
  std::string what;
  WallRemedy remedy = WallRemedy::kAskLater;
};

// Why a lookup gave no count, as data: the kind of failure and its facts
// (the HTTP status, the limit that was hit, the service's own words, the
// wait it asked for). The words a person reads are made from these where
// they are shown (see Describe), so that a line, the saved results and the
// history kept between sittings say the same, and a kind of failure kept
// today can be worded afresh tomorrow.
struct LookupFailure {
  enum class Kind : std::uint8_t {
    kNone,         // the lookup read a count
    kDownload,     // the question could not be asked or answered; see `download`
    kRateLimited,  // the source kept answering 429 or 503; see `status`, and
                   // `words` for the source's own words, if any
    kAnswer,       // an answer, but one that holds no count; see `words`
    kNotLookedUp,  // never asked: the run stopped first; `words` says why
    kWords,        // only the words are known: kept so by an older program,
                   // which kept the sentence alone
    // Asked of a queued service, whose answer is not ready yet: `words` says
    // so. Never kept: the task waits at the service instead.
    kWaiting,
  };
  Kind kind = Kind::kNone;
  // kAnswer: the source says the next name would meet the same answer.
  bool answerBlocks = false;
  // kDownload, kRateLimited: how the last download ended, and the HTTP
  // status it got (0 when none arrived).
  DownloadOutcome::Kind download = DownloadOutcome::Kind::kOk;
  int status = 0;
  int tries = 0;  // how often the source was asked
  // kDownload: the time limit that was hit (ms), the size limit, and the
  // detail of the download's end: libcurl's words, the file that could not
  // be written, the header refused, or the proxy.
  std::int64_t limitMs = 0;
  std::int64_t maxBytes = 0;
  std::string detail;
  // kRateLimited: the wait the service asked for (its Retry-After), if any.
  std::optional<std::int64_t> waitAskedSeconds;
  // kAnswer, kRateLimited: the source's own kind of problem (for its tests)
  // and what it found, with the service's own words where it gave any;
  // kNotLookedUp: why the name was not asked; kWords: the sentence kept.
  int problem = 0;
  std::string words;
  // kAnswer, kRateLimited: the source's own words for a run stopped by this
  // answer (see AnswerProblem); none for most answers, and shared by the
  // record's copies.
  std::shared_ptr<const AnswerWall> wall;

  explicit operator bool() const { return kind != Kind::kNone; }
};

// The names a failure's kind and a download's end are kept under: stable
// words, not numbers, so that a kept failure means the same to every
// version of the program. A name not known gives none.
const char* KindName(LookupFailure::Kind kind);
std::optional<LookupFailure::Kind> KindNamed(std::string_view name);
const char* DownloadName(DownloadOutcome::Kind kind);
std::optional<DownloadOutcome::Kind> DownloadNamed(std::string_view name);

// The failures a lookup ends in, each with its reason in words.
// The last download of `tries` ended in `download`, which is not kOk.
LookupFailure DownloadFailure(const DownloadOutcome& download, int tries);
// The source still asked for a pause (429, 503) after `tries` tries;
// `problem` holds its own words for it, if it gave any.
LookupFailure RateLimitFailure(const DownloadOutcome& download, int tries,
                               AnswerProblem problem);
// The source answered, but with `problem` in place of a count.
LookupFailure AnswerFailure(AnswerProblem problem, int tries);
// The name was never asked, for the reason `why`: "stopped", ...
LookupFailure NotLookedUpFailure(const std::string& why);
// The name's task waits at a queued service, as `why` says.
LookupFailure WaitingFailure(const std::string& why);

// The reason in plain words: "the engine answered HTTP 503", "no answer
// within 10 s", ...
std::string Describe(const DownloadOutcome& outcome);
// The reason in plain words; empty when nothing failed.
std::string Describe(const LookupFailure& failure);

// True when the next name would meet the same failure: the source kept
// refusing, answers only with something that gives no results to anybody
// like us, or cannot be reached at all.
bool BlocksLaterNames(const LookupFailure& failure);

// A run stopped by a wall: the last of `inARow` failures in a row, and how
// many names were left without being asked.
struct Wall {
  LookupFailure failure;
  int inARow = 0;
  int notLookedUp = 0;
};

// What the user can do about `failure`: what its answer named, else ask later.
WallRemedy RemedyFor(const LookupFailure& failure);

// The sentences a room (the window, the command line) says for each remedy
// but kAskLater, and how the names left out are asked for again there.
struct WallWords {
  std::string otherSource;
  std::string checkKey;
  std::string renewQuota;
  std::string askAgain;
};

// What the user is told when a run stopped at `wall`: what happened, what
// can be done about it, how many names were left out and how to ask again
// for them, in the words of `words`.
std::string WallMessage(const Wall& wall, const WallWords& words);
