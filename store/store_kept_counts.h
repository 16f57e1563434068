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
  // Sends the answers not sent yet and reads the server's word on them,
  // so that the file knows they are shared.
  ~StoreKeptCounts() override;
  StoreKeptCounts(const StoreKeptCounts&) = delete;
  StoreKeptCounts& operator=(const StoreKeptCounts&) = delete;

  std::optional<LookupResult> Kept(const std::string& name) override;
  // Looks for all of them in one read of the store.
  std::unordered_map<std::string, LookupResult> KeptOf(
      const std::vector<std::string>& names) override;
  void Keep(const LookupResult& answer) override;
  // Sends the answers that wait to go to the team's server together.
  void Flush() override;
  // The tasks of the source, when it is a queued one, kept in the store's
  // file; none when the file cannot be used.
  PendingTasks* Pending() override;

  // Shares the counts with a team's server as well: the run's names are
  // looked for there too (in one round trip), the answers that wait in the
  // file are sent before the run starts, and each answer is kept there
  // and in the file, labelled with `askedBy`. An answer the server does not
  // take waits in the file for the next run that reaches it.
  //
  // The run does not wait for the server: answers go to it without waiting
  // for its word, which comes with the next answers sent or when the server
  // is next used, and the file keeps them as waiting until it comes, so
  // that one never heard of is sent again (once on the server all the
  // same, by its id). Answers that come close together go together, in
  // one statement: the first at once, then those that come in the next
  // kShareEvery or up to kShareTogether of them, and the last when the run
  // ends (Flush). A slow run's answers each go at once.
  static constexpr std::size_t kShareTogether = 50;
  static constexpr std::chrono::seconds kShareEvery{1};
  void ShareWith(ServerStore& server, std::string askedBy);

 private:
  CountStore& store_;
  const SourceIdentity source_;
  const int keepDays_;
  const Clock now_;
  const NameKeys keys_;
  ServerStore* server_ = nullptr;
  std::string askedBy_;
  std::vector<StoredAnswer> toShare_;  // kept in the file, not sent yet
  std::chrono::system_clock::time_point lastShared_{};

  // The oldest answer young enough to stand in, by the clock now.
  std::chrono::sys_seconds NotBefore() const;
  // The answer as kept: under its domain's one spelling, with an id of its
  // own, as waiting to be shared where there is a team's server.
  StoredAnswer Stored(const LookupResult& answer);
  // `stored`, kept in the file, on its way to the team's server.
  void Share(StoredAnswer stored);
  void SendShared();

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

// Sends the answers that wait in `store` to `server`, marked as shared once
// the server has them all; none are when it does not take them all. How
// many were sent.
std::int64_t ShareWaiting(CountStore& store, ServerStore& server);

// The answer as the store keeps it, and a kept count as a run's line.
StoredAnswer ToStored(const LookupResult& answer, const SourceIdentity& source);
LookupResult FromStored(const StoredAnswer& answer);
