// Reads arbitrary Retry-After values: never more than a day, and a value of
// plain digits always reads as that many seconds (or a day).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/retry_after.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto now = std::chrono::system_clock::from_time_t(1715428800);
  const auto seconds = ParseRetryAfter(value, now);
  if (seconds && (seconds->count() < 0 || seconds->count() > 24 * 60 * 60)) std::abort();
  const bool digits = !value.empty() && value.size() < 6 &&
                      value.find_first_not_of("0123456789") == value.npos;
  if (digits) {
    const long expected = std::min(std::atol(std::string(value).c_str()), 86400L);
    if (!seconds || seconds->count() != expected) std::abort();
  }
  return 0;
}
