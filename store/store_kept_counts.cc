#include "store/store_kept_counts.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <unordered_set>

#include "lookup/count_digits.h"

StoreKeptCounts::StoreKeptCounts(CountStore& store, SourceIdentity source, int keepDays,
                                 Clock now)
    : store_(store),
      source_(std::move(source)),
      keepDays_(keepDays),
      now_(std::move(now)) {}

StoreKeptCounts::~StoreKeptCounts() {
  if (!server_) return;
  SendShared();
  server_->Settle();
}

std::chrono::sys_seconds StoreKeptCounts::NotBefore() const {
  // "Younger than keep-days": one second past the limit is too old.
  return std::chrono::floor<std::chrono::seconds>(now_()) - std::chrono::days(keepDays_) +
         std::chrono::seconds(1);
}

std::optional<LookupResult> StoreKeptCounts::Kept(const std::string& name) {
  if (keepDays_ <= 0) return std::nullopt;
  const auto notBefore = NotBefore();
  const std::string spelling = keys_.SpellingOf(name);
  std::optional<StoredAnswer> found = store_.LatestCount(spelling, source_, notBefore);
  if (!found && spelling != name) found = store_.LatestCount(name, source_, notBefore);
  if (!found) return std::nullopt;
  return FromStored(*found);
}

void StoreKeptCounts::ShareWith(ServerStore& server, std::string askedBy) {
  server_ = &server;
  askedBy_ = std::move(askedBy);
}

std::unordered_map<std::string, LookupResult> StoreKeptCounts::KeptOf(
    const std::vector<std::string>& names) {
  // What an earlier run could not send goes first, so that the team finds
  // it from now on; a run that asks again regardless sends it too.
  if (server_ && server_->Usable()) ShareWaiting(store_, *server_);
  if (keepDays_ <= 0) return {};
  const CountStore::Reading reading(store_);
  const auto notBefore = NotBefore();
  // Each name under its domain's one spelling; most names are it already.
  std::deque<std::string> spellings;  // those that are not: stay in place
  std::vector<std::string_view> asked;
  asked.reserve(names.size());
  for (const std::string& name : names) {
    std::string spelling = keys_.SpellingOf(name);
    if (spelling == name) {
      asked.emplace_back(name);
    } else {
      spellings.push_back(std::move(spelling));
      asked.emplace_back(spellings.back());
    }
  }
  std::unordered_map<std::string, LookupResult> found;
  store_.LatestCounts(asked, source_, notBefore, [&](std::size_t at, StoredAnswer&& answer) {
    found.emplace(names[at], FromStored(answer));
  });
  // Answers kept under another spelling before are still found.
  std::vector<std::string_view> others;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (asked[i] != names[i] && !found.count(names[i])) others.emplace_back(names[i]);
  store_.LatestCounts(others, source_, notBefore, [&](std::size_t at, StoredAnswer&& answer) {
    found.emplace(std::string(others[at]), FromStored(answer));
  });
  if (server_ && server_->Usable()) {
    // Every spelling in one array, one round trip: each name's domain
    // spelling, then the names spelled otherwise, as the file is asked.
    std::vector<std::string_view> all = asked;
    std::vector<std::size_t> otherOf;  // the name of each entry after `asked`
    for (std::size_t i = 0; i < names.size(); ++i)
      if (asked[i] != names[i]) {
        all.emplace_back(names[i]);
        otherOf.push_back(i);
      }
    std::unordered_map<std::size_t, StoredAnswer> bySpelling, byOther;
    server_->LatestCounts(all, source_, notBefore, [&](std::size_t at, StoredAnswer&& answer) {
      if (at < names.size())
        bySpelling.emplace(at, std::move(answer));
      else
        byOther.emplace(otherOf[at - names.size()], std::move(answer));
    });
    // The newer of the team's count and this computer's stands in.
    const auto offer = [&](std::size_t at, const StoredAnswer& answer) {
      const auto mine = found.find(names[at]);
      if (mine == found.end() || *mine->second.askedAt < answer.askedAt) {
        LookupResult theirs = FromStored(answer);
        theirs.fromTeam = true;
        found.insert_or_assign(names[at], std::move(theirs));
      }
    };
    for (const auto& [at, answer] : bySpelling) offer(at, answer);
    for (const auto& [at, answer] : byOther)
      if (!bySpelling.count(at)) offer(at, answer);
  }
  return found;
}

StoredAnswer StoreKeptCounts::Stored(const LookupResult& answer) {
  StoredAnswer stored = ToStored(answer, source_);
  stored.name = keys_.SpellingOf(answer.name);
  stored.shareId = NewShareId();
  stored.askedBy = askedBy_;
  stored.waitsToBeShared = server_ != nullptr;
  return stored;
}

void StoreKeptCounts::Share(StoredAnswer stored) {
  if (!server_) return;
  toShare_.push_back(std::move(stored));
  if (toShare_.size() >= kShareTogether || now_() - lastShared_ >= kShareEvery) SendShared();
}

void StoreKeptCounts::SendShared() {
  if (toShare_.empty()) return;
  // The file hears once the server holds them; until then they wait there.
  server_->Send(toShare_, [&store = store_](const std::vector<std::string>& ids) {
    store.MarkShared(ids);
  });
  toShare_.clear();
  lastShared_ = now_();
}

void StoreKeptCounts::Flush() {
  if (server_) SendShared();
}

void StoreKeptCounts::Keep(const LookupResult& answer) {
  if (answer.failure.kind == LookupFailure::Kind::kNotLookedUp ||
      answer.failure.kind == LookupFailure::Kind::kWaiting)
    return;
  StoredAnswer stored = Stored(answer);
  store_.Keep(stored);
  Share(std::move(stored));
}

PendingTasks* StoreKeptCounts::Pending() { return store_.Usable() ? &tasks_ : nullptr; }

std::vector<PendingTask> StoreKeptCounts::FileTasks::Waiting() {
  return owner_.store_.Pending(owner_.source_);
}

bool StoreKeptCounts::FileTasks::Add(const std::vector<PendingTask>& tasks) {
  return owner_.store_.AddPending(owner_.source_, tasks);
}

void StoreKeptCounts::FileTasks::Posted(
    const std::vector<std::pair<std::string, std::string>>& ids) {
  owner_.store_.SetTaskIds(ids);
}

void StoreKeptCounts::FileTasks::Drop(const std::vector<std::string>& tags) {
  owner_.store_.DropPending(tags);
}

void StoreKeptCounts::FileTasks::Collected(const std::string& tag, const LookupResult& answer) {
  StoredAnswer stored = owner_.Stored(answer);
  owner_.store_.KeepCollected(stored, tag);
  owner_.Share(std::move(stored));
}

std::int64_t ShareWaiting(CountStore& store, ServerStore& server) {
  const std::vector<StoredAnswer> waiting = store.WaitingToBeShared();
  // An answer the server took before the file heard of it is not kept
  // twice there: its id is the same. So are those sent again after a
  // failure part of the way.
  if (waiting.empty() || !server.Keep(waiting)) return 0;
  std::vector<std::string> ids;
  ids.reserve(waiting.size());
  for (const StoredAnswer& answer : waiting) ids.push_back(answer.shareId);
  store.MarkShared(ids);
  return static_cast<std::int64_t>(waiting.size());
}

std::vector<StoredAnswer> HistoryOf(CountStore* store, const std::string& name,
                                    ServerStore* server) {
  const std::string spelling = NameKeys().SpellingOf(name);
  std::vector<StoredAnswer> all = store ? store->History(spelling) : std::vector<StoredAnswer>{};
  if (spelling == name && !server) return all;
  const auto add = [&all](std::vector<StoredAnswer> more) {
    all.insert(all.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  };
  if (store && spelling != name) add(store->History(name));
  if (server) {
    // What this computer kept and shared is on the server too: once.
    std::unordered_set<std::string> mine;
    for (const StoredAnswer& answer : all)
      if (!answer.shareId.empty()) mine.insert(answer.shareId);
    std::vector<StoredAnswer> team = server->History(spelling);
    if (spelling != name) {
      std::vector<StoredAnswer> older = server->History(name);
      team.insert(team.end(), std::make_move_iterator(older.begin()),
                  std::make_move_iterator(older.end()));
    }
    std::erase_if(team, [&mine](const StoredAnswer& a) { return mine.count(a.shareId) > 0; });
    add(std::move(team));
  }
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.askedAt > b.askedAt;
  });
  return all;
}

StoredAnswer ToStored(const LookupResult& answer, const SourceIdentity& source) {
  StoredAnswer stored;
  stored.name = answer.name;
  stored.source = source;
  stored.askedAt = answer.askedAt.value_or(
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  if (answer.counted())
    stored.count = answer.countText;
  else
    stored.failure = answer.failure;
  stored.tries = answer.tries();
  return stored;
}

LookupResult FromStored(const StoredAnswer& answer) {
  LookupResult result;
  result.name = answer.name;
  result.countText = answer.count.value_or(kFailedCount);
  // A kept count text of more than 20 characters is read as no number, even
  // one that zeros pad in front (which a fresh lookup reads as its value).
  if (answer.count && answer.count->size() <= 20)
    result.count = CountFromDigits(*answer.count);
  result.failure.tries = answer.tries;
  result.askedAt = answer.askedAt;
  result.kept = true;
  result.keptBy = answer.askedBy;
  return result;
}
