// Keeps arbitrary answers in a store in memory and finds them again: the
// input is cut at 0xff bytes into a name, a count (absent when empty: then
// a failure with the input's words), and the source's address and
// pointer. Whatever the bytes, the
// answer comes back byte for byte, is found only for its own name and
// source, and a count turned into a run's line and back keeps its text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/count_store.h"
#include "store/store_kept_counts.h"

namespace {

std::vector<std::string> Fields(const std::uint8_t* data, std::size_t size, int count) {
  std::vector<std::string> fields(static_cast<std::size_t>(count));
  std::size_t field = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xff && field + 1 < fields.size())
      ++field;
    else
      fields[field] += static_cast<char>(data[i]);
  }
  return fields;
}

#define Check(holds)                                     \
  if (!(holds)) {                                        \
    std::fprintf(stderr, "does not hold: %s\n", #holds); \
    std::abort();                                        \
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> f = Fields(data, size, 4);
  const std::string& name = f[0];
  CountStore store(":memory:", [](const std::string& message) {
    std::fprintf(stderr, "the store said: %s\n", message.c_str());
    std::abort();
  });
  StoredAnswer answer;
  answer.name = name;
  answer.source.kind = "json";
  answer.source.address = f[2];
  answer.source.countPointer = f[3];
  answer.askedAt = std::chrono::sys_seconds(std::chrono::seconds(size * 86400));
  if (f[1].empty()) {
    answer.failure.kind = LookupFailure::Kind::kAnswer;
    answer.failure.words = f[2] + f[3];
    answer.failure.status = static_cast<int>(size % 600);
  } else {
    answer.count = f[1];
  }
  answer.tries = static_cast<int>(size % 4);
  Check(store.Keep(answer));

  const std::vector<StoredAnswer> history = store.History(name);
  Check(history.size() == 1);
  const StoredAnswer& back = history[0];
  Check(back.name == name && back.count == answer.count &&
        back.failure.kind == answer.failure.kind &&
        Describe(back.failure) == Describe(answer.failure) &&
        back.failure.status == answer.failure.status && back.source == answer.source &&
        back.askedAt == answer.askedAt && back.tries == answer.tries);
  const auto found = store.LatestCount(name, answer.source, answer.askedAt);
  Check(found.has_value() == answer.count.has_value());
  Check(!store.LatestCount(name + "x", answer.source, answer.askedAt));
  Check(
      !store.LatestCount(name, answer.source, answer.askedAt + std::chrono::seconds(1)));
  SourceIdentity other = answer.source;
  other.countPointer += "/";
  Check(!store.LatestCount(name, other, answer.askedAt));
  if (found) {
    const LookupResult line = FromStored(*found);
    Check(line.name == name && line.countText == *answer.count && line.kept);
    // The program keeps a count only when it is a number; such a count
    // comes back as the same count.
    if (line.counted()) {
      const StoredAnswer again = ToStored(line, answer.source);
      Check(again.count == answer.count && again.askedAt == answer.askedAt);
    }
  }
  return 0;
}
