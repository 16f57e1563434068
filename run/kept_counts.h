#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lookup/lookup_result.h"

class PendingTasks;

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
  // Kept() for each of `names` (each once), in one go where the keeper can
  // do that quicker: the names that have a count, with it.
  virtual std::unordered_map<std::string, LookupResult> KeptOf(
      const std::vector<std::string>& names) {
    std::unordered_map<std::string, LookupResult> found;
    for (const std::string& name : names)
      if (std::optional<LookupResult> kept = Kept(name))
        found.emplace(name, std::move(*kept));
    return found;
  }
  // An answer the source gave; called before the answer's line is shown.
  virtual void Keep(const LookupResult& answer) = 0;
  // The answers kept so far go everywhere they are kept now, rather than
  // with the answers that come next: called when a run ends.
  virtual void Flush() {}
  // Where a queued source's tasks wait between sittings, when the keeper
  // keeps them; none: they last while the program runs.
  virtual PendingTasks* Pending() { return nullptr; }
};

// Flushes the kept counts a run keeps into when the run ends, however it
// ends.
class FlushWhenDone {
 public:
  explicit FlushWhenDone(KeptCounts* kept) : kept_(kept) {}
  ~FlushWhenDone() {
    if (kept_) kept_->Flush();
  }
  FlushWhenDone(const FlushWhenDone&) = delete;
  FlushWhenDone& operator=(const FlushWhenDone&) = delete;

 private:
  KeptCounts* kept_;
};
