#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lookup/lookup_failure.h"

// What a keyed service's account said when asked, before anything is spent.
struct AccountFacts {
  std::optional<std::uint64_t> searchesLeft;
  // The most searches the account takes an hour.
  std::optional<std::uint64_t> searchesAnHour;
  // Why the account gave no figure, in plain words; empty when it gave one.
  std::string problem;
  // The account refused the key, or has no searches left: every question
  // would meet the same answer, so a run asks none. Its words, as an answer
  // to a search would give them.
  std::optional<AnswerProblem> refusal;
  // The money left on the account, in the currency of the source's price.
  std::optional<double> balance;
};

// The least time between two questions to a source that takes at most
// `perMinute` questions a minute (0: no limit: zero). The questions are
// spread out evenly, so that no stretch of time holds more of them than the
// pace allows.
std::chrono::microseconds QuestionGap(int perMinute);
