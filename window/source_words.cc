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
  if (problem.kind == SourceProblem::Kind::kNoKey)
    return "The count source needs a key: enter it in Count source… (Ctrl+,), or set "
           "BREVANTOR_API_KEY.";
  return problem.what;
}
