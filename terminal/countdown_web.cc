/*
 * Splits one wait into inner waits against a fixed deadline, reporting the seconds left before
 * each.
 */
#include "terminal/countdown_web.h"

bool CountdownWeb::Wait(std::chrono::milliseconds delay, WaitCause cause) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + delay;
  bool waited = true;
  for (;;) {
    const auto left = duration_cast<milliseconds>(end - steady_clock::now());
    if (left <= milliseconds::zero()) break;
    // Rounded up: 2500 ms left shows 3 and waits 500 ms, then shows 2.
    const auto seconds = ceil<std::chrono::seconds>(left);
    onWaiting_(static_cast<int>(seconds.count()), cause);
    // Until the count shows one second less.
    if (!inner_.Wait(left - (seconds - 1s), cause)) {
      waited = false;
      break;
    }
  }
  // Also reached when the inner wait returns false, so a countdown shown is ended either way.
  onWaiting_(0, cause);
  return waited;
}
