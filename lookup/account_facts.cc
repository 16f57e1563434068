/*
 * Divides one minute by the pace: 40 gives 1.5 seconds.
 */
#include "lookup/account_facts.h"

std::chrono::microseconds QuestionGap(int perMinute) {
  if (perMinute <= 0) return std::chrono::microseconds{0};
  return std::chrono::microseconds(std::chrono::minutes(1)) / perMinute;
}
