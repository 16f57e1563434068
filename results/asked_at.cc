/*
 * Formats a time point as text using only local buffers, so concurrent calls share none.
 */
#include "results/asked_at.h"

#include <ctime>

std::string IsoUtc(std::chrono::sys_seconds when) {
  const std::time_t t = when.time_since_epoch().count();
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
