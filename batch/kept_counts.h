#pragma once

#include <optional>
#include <string>

#include "lookup/lookup_result.h"

// What a run asks of the counts kept between sittings: a count for a name
// from the run's source that is young enough to stand in for a question, and
// to keep each answer the run gets. The run knows nothing of where or how
// they are kept.
class KeptCounts {
 public:
  virtual ~KeptCounts() = default;
  // A count for `name` to use instead of asking, with its askedAt and kept
  // set; none when the name must be asked.
  virtual std::optional<LookupResult> Kept(const std::string& name) = 0;
  // An answer the source gave; called before the answer's line is shown.
  virtual void Keep(const LookupResult& answer) = 0;
};
