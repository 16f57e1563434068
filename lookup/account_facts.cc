#include "lookup/account_facts.h"

#include <algorithm>

std::chrono::microseconds QuestionGap(int perMinute,
                                      std::optional<std::uint64_t> perHour) {
  using std::chrono::microseconds;
  microseconds gap{0};
  if (perMinute > 0) gap = microseconds(std::chrono::minutes(1)) / perMinute;
  if (perHour && *perHour > 0) {
    const auto hour =
        static_cast<std::uint64_t>(microseconds(std::chrono::hours(1)).count());
    gap = std::max(gap, microseconds(static_cast<microseconds::rep>(hour / *perHour)));
  }
  return gap;
}
