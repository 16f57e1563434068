/*
 * Checks ParseRetryAfter against a fixed clock, so that each date in the table has one exact
 * number of seconds to give.
 */
#include "web/retry_after.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Without a number in seconds the value must be refused; 0 is an answer, as for a date already
// past.
struct RetryAfterCase {
  const char* value;
  std::optional<long> seconds;
};

TEST(ParseRetryAfter, ReadsSecondsAndHttpDates) {
  // 2024-05-11 12:00:00 UTC.
  const auto now = std::chrono::system_clock::from_time_t(1715428800);
  const RetryAfterCase cases[] = {
      {"2", 2},
      {" 120\t", 120},
      {"0", 0},
      {"99999999999999999999999", 86400},  // kept at a day
      {"Sat, 11 May 2024 12:00:30 GMT", 30},
      {"Saturday, 11-May-24 12:01:00 GMT", 60},  // RFC 850
      {"Sat May 11 12:00:05 2024", 5},           // asctime
      {"Fri, 10 May 2024 12:00:00 GMT", 0},      // already past
      {"Sat, 10 May 20224 12:00:0 GMT", 86400},  // far ahead: kept at a day
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-5", std::nullopt},
      {"2.5", std::nullopt},
      {"12abc", std::nullopt},
      {"soon", std::nullopt},
      {"\x01\xff", std::nullopt},
  };
  for (const RetryAfterCase& c : cases) {
    const auto got = ParseRetryAfter(c.value, now);
    // Ends the test at the first disagreement, so *c.seconds below is read only when the row has a
    // number.
    ASSERT_EQ(got.has_value(), c.seconds.has_value()) << '\'' << c.value << '\'';
    if (got) {
      EXPECT_EQ(got->count(), *c.seconds) << '\'' << c.value << '\'';
    }
  }
}

}  // namespace
