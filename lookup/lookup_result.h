#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lookup/lookup_failure.h"

// The count text of a lookup that could not read a count: it needs no
// padding and can never be mistaken for a number.
inline constexpr char kFailedCount[] = "????";

// What one lookup found out about one name, as data: the result line the
// user sees is made from it (see batch/result_line.h), never the other way
// round. A run keeps one for each line, so it holds what the line, its
// tooltip, F5 and the saved results read, and nothing of the download.
struct LookupResult {
  std::string name;
  // The count as the source gave it, unpadded ("2340000", "0"), or
  // kFailedCount when there is none. The page source does not check that
  // it holds digits.
  std::string countText;
  // The count as a number; none when the lookup failed, or when the count
  // text is not a plain run of digits that fits.
  std::optional<std::uint64_t> count;
  // Why there is no count; kind kNone when the lookup read one. Its tries
  // are kept whether the lookup failed or not.
  LookupFailure failure;
  // When the source answered, in UTC; none for a name that was never asked.
  std::optional<std::chrono::sys_seconds> askedAt;
  // True when the count was kept from an earlier answer, not asked for now.
  bool kept = false;
  // A kept count: who asked for it, as the team sees them ("ana@laptop"),
  // where that is known; and whether it came from the team's server rather
  // than from this computer's own file.
  std::string keptBy;
  bool fromTeam = false;

  bool counted() const { return count.has_value(); }
  // How often the source was asked for this name.
  int tries() const { return failure.tries; }
};
