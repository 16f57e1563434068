#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// Reads an HTTP Retry-After value: either a number of seconds or an HTTP date
// (IMF-fixdate, or the obsolete RFC 850 and asctime forms), which is turned
// into the seconds from `now` until then, 0 for a date already past. Blanks
// and tabs around the value are allowed. Nothing for anything else. Very
// large numbers are kept at a day, so that the caller's arithmetic never
// overflows.
std::optional<std::chrono::seconds> ParseRetryAfter(
    std::string_view value, std::chrono::system_clock::time_point now);
