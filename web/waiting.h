#pragma once

#include <chrono>
#include <functional>

#include "web/stoppable.h"

// Why a run waits before its next question, for whoever shows the wait:
// the server asked for a pause, the source's own pace holds the question
// back, or the account's hourly limit does.
// A queued run waits for its tasks at the service.
enum class WaitCause { kPause, kPace, kHourlyLimit, kTasks };

// Hears a wait counted down: the whole seconds left as they change, and 0
// when it ends, however it ends.
using WaitShown = std::function<void(int secondsLeft, WaitCause cause)>;

// The wait before a server is asked again. Stop() cuts it short.
class Waiting : public virtual Stoppable {
 public:
  // Waits `delay`, for `cause`; false when Stop() cut the wait short.
  virtual bool Wait(std::chrono::milliseconds delay, WaitCause cause) = 0;
};
