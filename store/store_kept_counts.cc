#include "store/store_kept_counts.h"

#include <algorithm>
#include <iterator>

#include "lookup/count_digits.h"

StoreKeptCounts::StoreKeptCounts(CountStore& store, SourceIdentity source, int keepDays,
                                 Clock now)
    : store_(store),
      source_(std::move(source)),
      keepDays_(keepDays),
      now_(std::move(now)) {}

std::optional<LookupResult> StoreKeptCounts::Kept(const std::string& name) {
  if (keepDays_ <= 0) return std::nullopt;
  // "Younger than keep-days": one second past the limit is too old.
  const auto notBefore = std::chrono::floor<std::chrono::seconds>(now_()) -
                         std::chrono::days(keepDays_) + std::chrono::seconds(1);
  const std::string spelling = keys_.SpellingOf(name);
  std::optional<StoredAnswer> found = store_.LatestCount(spelling, source_, notBefore);
  if (!found && spelling != name) found = store_.LatestCount(name, source_, notBefore);
  if (!found) return std::nullopt;
  return FromStored(*found);
}

std::unordered_map<std::string, LookupResult> StoreKeptCounts::KeptOf(
    const std::vector<std::string>& names) {
  if (keepDays_ <= 0) return {};
  const CountStore::Reading reading(store_);
  return KeptCounts::KeptOf(names);
}

void StoreKeptCounts::Keep(const LookupResult& answer) {
  if (answer.failure.kind == LookupFailure::Kind::kNotLookedUp) return;
  StoredAnswer stored = ToStored(answer, source_);
  stored.name = keys_.SpellingOf(answer.name);
  store_.Keep(stored);
}

std::vector<StoredAnswer> HistoryOf(CountStore& store, const std::string& name) {
  const std::string spelling = NameKeys().SpellingOf(name);
  std::vector<StoredAnswer> all = store.History(spelling);
  if (spelling == name) return all;
  std::vector<StoredAnswer> older = store.History(name);
  all.insert(all.end(), std::make_move_iterator(older.begin()),
             std::make_move_iterator(older.end()));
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
  return result;
}
