#pragma once

#include <chrono>
#include <functional>

#include "run/kept_counts.h"
#include "run/pending_tasks.h"
#include "names/name_key.h"
#include "store/count_store.h"
#include "store/server_store.h"

// The store as one run sees it: counts for the run's source asked less than
// `keepDays` days ago stand in for questions (none when `keepDays` is 0,
// as for a run that asks again regardless), and every answer is kept, a
// failure too for the history. A name the run never asked is not an answer.
// A domain is kept under one spelling (NameKeys::SpellingOf), so that a
// count asked for 'Bücher.de' stands in for 'bücher.de' the next day;
// answers kept under another spelling before are still found.
class StoreKeptCounts : public KeptCounts {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  StoreKeptCounts(CountStore& store, SourceIdentity source, int keepDays,
                  Clock now = std::chrono::system_clock::now);
  // Reads the server's word on the answer sent last, so that the file
  // knows it is shared.
  ~StoreKeptCounts() override;
  StoreKeptCounts(const StoreKeptCounts&) = delete;
  StoreKeptCounts& operator=(const StoreKeptCounts&) = delete;

  std::optional<LookupResult> Kept(const std::string& name) override;
  // Looks for all of them in one read of the store.
  std::unordered_map<std::string, LookupResult> KeptOf(
      const std::vector<std::string>& names) override;
  void Keep(const LookupResult& answer) override;
  // The tasks of the source, when it is a queued one, kept in the store's
  // file; none when the file cannot be used.
  PendingTasks* Pending() override;

  // Shares the counts with a team's server as well: the run's names are
  // looked for there too (in one round trip), the answers that wait in the
  // file are sent before the run starts, and each answer is kept there
  // and in the file, labelled with `askedBy`. An answer the server does not
  // take waits in the file for the next run that reaches it. Each answer
  // goes to the server without the run waiting for its word: the file keeps
  // it as waiting until the word comes (with the next answer's keeping, or
  // when the server is next used), so that one never heard of is sent again
  // (once on the server all the same, by its id).
  void ShareWith(ServerStore& server, std::string askedBy);

 private:
  CountStore& store_;
  const SourceIdentity source_;
  const int keepDays_;
  const Clock now_;
  const NameKeys keys_;
  ServerStore* server_ = nullptr;
  std::string askedBy_;

  // The oldest answer young enough to stand in, by the clock now.
  std::chrono::sys_seconds NotBefore() const;
  // The answer as kept: under its domain's one spelling, with an id of its
  // own, on the team's server first where there is one.
  StoredAnswer Stored(const LookupResult& answer);

  class FileTasks : public PendingTasks {
   public:
    explicit FileTasks(StoreKeptCounts& owner) : owner_(owner) {}
    std::vector<PendingTask> Waiting() override;
    bool Add(const std::vector<PendingTask>& tasks) override;
    void Posted(const std::vector<std::pair<std::string, std::string>>& ids) override;
    void Drop(const std::vector<std::string>& tags) override;
    void Collected(const std::string& tag, const LookupResult& answer) override;
    bool Lasting() const override { return true; }

   private:
    StoreKeptCounts& owner_;
  };
  FileTasks tasks_{*this};
};

// Every answer kept for `name` from any source, newest first: those kept
// under its domain's one spelling and those kept under `name` itself, in the
// file (none without `store`) and, with `server`, on the team's server (an
// answer in both once).
std::vector<StoredAnswer> HistoryOf(CountStore* store, const std::string& name,
                                    ServerStore* server);
inline std::vector<StoredAnswer> HistoryOf(CountStore& store, const std::string& name) {
  return HistoryOf(&store, name, nullptr);
}

// Sends the answers that wait in `store` to `server`, each marked as
// shared once the server has it; stops at the first the server does not
// take. How many were sent.
std::int64_t ShareWaiting(CountStore& store, ServerStore& server);

// The answer as the store keeps it, and a kept count as a run's line.
StoredAnswer ToStored(const LookupResult& answer, const SourceIdentity& source);
LookupResult FromStored(const StoredAnswer& answer);
