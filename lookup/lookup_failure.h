#pragma once

#include <string>

#include "web/download_outcome.h"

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
  std::string advice;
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

// What the user is told when a run stopped after `inARow` names failed with
// `failure` and `notLookedUp` names were left: what happened, how many names
// were left out, and how to ask again for them.
std::string WallMessage(const LookupFailure& failure, int inARow, int notLookedUp);
