#include "store/store_kept_counts.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "lookup/count_digits.h"

StoreKeptCounts::StoreKeptCounts(CountStore& store, SourceIdentity source, int keepDays,
                                 Clock now)
    : store_(store),
      source_(std::move(source)),
      keepDays_(keepDays),
      now_(std::move(now)) {}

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

std::unordered_map<std::string, LookupResult> StoreKeptCounts::KeptOf(
    const std::vector<std::string>& names) {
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
  return found;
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
