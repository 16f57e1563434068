#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lookup/lookup_failure.h"
#include "lookup/lookup_result.h"
#include "run/run_plan.h"

// How a run ended, what it did, and its lines: all a face needs to say what
// happened once the run is over.
struct RunOutcome {
  enum class End {
    kFinished,     // every name has its line
    kStopped,      // the user stopped it; the names left say so
    kWall,         // the source could not be had for names in a row
    kKeyRefused,   // a wall of answers refusing the key
    kQuotaUsedUp,  // a wall of answers naming a used-up quota
    kDeclined,     // the face said no before the first question
    kNoList,       // the pasted text could not be read into names
    kPosted,       // a queued run that does not wait: its tasks wait at the
                   // service, and a later run collects them
  };
  End end = End::kFinished;
  RunTally tally;
  // The lines, in the order they were answered (see RunEvents::LineAnswered);
  // empty when the face keeps them itself (RunEvents::KeepsLines).
  std::vector<LookupResult> lines;
  // With kWall, kKeyRefused and kQuotaUsedUp: the wall the run stopped at.
  std::optional<Wall> wall;
  // What went wrong with the scratch files, each in one sentence: with
  // kNoList why the list could not be read; otherwise a scratch file that
  // could not be deleted afterwards.
  std::vector<std::string> fileProblems;
  // A queued run: the tasks that still wait at the service as it ends.
  int waitingAtService = 0;
  // Lines of the paste that named no domain in a list of domains, and so
  // were neither asked nor listed.
  int leftOut = 0;

  // True when nothing can be counted without the user's doing: the source
  // refused the key or its quota is used up.
  bool SourceRefused() const { return end == End::kKeyRefused || end == End::kQuotaUsedUp; }
};

// "4 lines without a domain name were left out"; empty when none were.
std::string LeftOutText(int leftOut);

// The end of a run stopped at `wall`.
RunOutcome::End EndOfWall(const Wall& wall);
