#pragma once

#include <string>

#include "web/download_outcome.h"

// Why a lookup gave no count, as data; Describe() turns it into the words the
// user reads.
struct LookupFailure {
  enum class Kind {
    kNone,         // the lookup read a count
    kDownload,     // the download failed; see `download`
    kRateLimited,  // the engine kept answering 429 or 503; see `download`
    kEmptyPage,
    kNoCount,         // a page, but none that holds a count
    kJavaScript,      // a page asking for JavaScript
    kConsent,         // a cookie-consent page, or a redirect to one
    kUnusualTraffic,  // a page about unusual traffic from the user's network
  };
  Kind kind = Kind::kNone;
  DownloadOutcome download;  // the last download's outcome
  int tries = 0;             // how often the engine was asked

  explicit operator bool() const { return kind != Kind::kNone; }
};

// The reason in plain words: "the engine answered HTTP 503", "no answer
// within 10 s", ...
std::string Describe(const DownloadOutcome& outcome);
// The reason in plain words; empty when nothing failed.
std::string Describe(const LookupFailure& failure);

// True when the next name would meet the same failure: the engine kept
// refusing, answers only with a page that gives no results to anybody like
// us, or cannot be reached at all.
bool BlocksLaterNames(const LookupFailure& failure);

// What the user is told when a run stopped after `inARow` names failed with
// `failure` and `notLookedUp` names were left: what happened, how many names
// were left out, and that a new run asks again.
std::string WallMessage(const LookupFailure& failure, int inARow, int notLookedUp);
