#include "web/retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace {

constexpr std::chrono::seconds kLongest{24 * 60 * 60};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(
    std::string_view value, std::chrono::system_clock::time_point now) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  value = value.substr(first, value.find_last_not_of(" \t") + 1 - first);

  if (IsDigit(value.front())) {
    long long seconds = 0;
    for (char c : value) {
      if (!IsDigit(c)) {
        // "Sun, 06 Nov..." starts with a letter; a date in asctime or RFC 850
        // form never starts with a digit either.
        seconds = -1;
        break;
      }
      if (seconds < kLongest.count()) seconds = seconds * 10 + (c - '0');
    }
    if (seconds >= 0) return std::min(std::chrono::seconds(seconds), kLongest);
  }

  // An HTTP date names a weekday first, in letters.
  if (!((value.front() >= 'A' && value.front() <= 'Z') ||
        (value.front() >= 'a' && value.front() <= 'z')))
    return std::nullopt;
  // curl_getdate wants a C string and knows every HTTP date form.
  const std::string text(value);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  const time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  // In whole seconds of time_t: a date thousands of years ahead does not fit
  // the clock's nanoseconds.
  const time_t from = std::chrono::system_clock::to_time_t(now);
  if (when <= from) return std::chrono::seconds(0);
  if (when - from >= kLongest.count()) return kLongest;
  return std::chrono::seconds(when - from);
}
