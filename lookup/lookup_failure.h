#pragma once

#include <string>

#include "web/download_outcome.h"

// What a count source found wrong with an answer that held no count, in the
// source's own terms: each source knows its own answers (a page asking for
// JavaScript, a JSON body naming a used-up quota), the rules around it only
// need to know what to tell the user and whether the next name would fare
// the same.
// What the user can do about a run stopped by a wall. The window and the
// command line each word it in their own terms (see WallWords).
enum class WallRemedy {
  kAskLater,     // wait, then ask again
  kOtherSource,  // the engine serves no program like this one; another
                 // count source gets past it
  kCheckKey,     // the service refused the key
  kRenewQuota,   // the service's quota is used up
};

struct AnswerProblem {
  int code = 0;        // the source's own kind of problem, for its tests
  std::string reason;  // in plain words, as the line's tooltip shows it
  bool blocksLaterNames = false;
  // How the message of a run stopped by this problem opens, when it should
  // say more than "no results for the last names"; and what the user can do.
  std::string wallWhat;
  WallRemedy remedy = WallRemedy::kAskLater;
};

// Why a lookup gave no count, as data; Describe() turns it into the words the
// user reads.
struct LookupFailure {
  enum class Kind {
    kNone,         // the lookup read a count
    kDownload,     // the question could not be asked or answered; see `download`
    kRateLimited,  // the source kept answering 429 or 503; see `download`,
                   // and `answer` for the source's own words, if any
    kAnswer,       // an answer, but one that holds no count; see `answer`
    kNotLookedUp,  // never asked: the run stopped first; see `notLookedUp`
  };
  Kind kind = Kind::kNone;
  DownloadOutcome download;  // the last download's outcome
  int tries = 0;             // how often the source was asked
  AnswerProblem answer;
  std::string notLookedUp;  // why the name was not asked: "stopped", ...

  explicit operator bool() const { return kind != Kind::kNone; }
};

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
