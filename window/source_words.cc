/*
 * Words for trouble with the count source: a wall's remedy decides whether the dialog is worth
 * offering, and a missing key gets advice naming its host.
 */
#include "window/source_words.h"

const WallWords kWindowWallWords = {
    "A keyed count service gets past this page: choose one with the Count source… "
    "button.",
    "Check the key with the Count source… button.",
    "Wait until the service's quota renews (or raise it).",
    "F5 asks again for the names without a count.",
};

bool CountSourceHelps(const Wall& wall) {
  const WallRemedy remedy = RemedyFor(wall.failure);
  return remedy == WallRemedy::kOtherSource || remedy == WallRemedy::kCheckKey;
}

std::string WindowWords(const SourceProblem& problem) {
  // Must come before the plain no-key case, which would match too and leave out the advice to
  // unlock the keyring.
  if (problem.kind == SourceProblem::Kind::kNoKey && problem.keyringWaiting)
    return "The keyring has not answered: it may be waiting for you to unlock it. Unlock "
           "it and start again, or enter the key for " +
           problem.host + " in Count source… (Ctrl+,), or set BREVANTOR_API_KEY.";
  if (problem.kind == SourceProblem::Kind::kNoKey)
    return "The count source needs a key for " + problem.host +
           ": enter it in Count source… (Ctrl+,), or set BREVANTOR_API_KEY.";
  // Other kinds of problem carry their own text, passed on unchanged.
  return problem.what;
}
