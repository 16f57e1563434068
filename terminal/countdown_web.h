#pragma once

#include <chrono>
#include <functional>

#include "web/waiting.h"

// A wait before the source is asked again that tells, second by second, how
// long it has left to go, so that a run without a window can count it down
// where the window counts it down in its caption. The waiting itself, and
// its stopping, are `inner`'s: Stop() may be called from any thread when
// inner's may.
class CountdownWeb : public Waiting {
 public:
  // `onWaiting` hears the whole seconds left of a wait as they change, and 0
  // when it ends, however it ends; it runs on the waiting thread.
  CountdownWeb(Waiting& inner, std::function<void(int secondsLeft)> onWaiting)
      : inner_(inner), onWaiting_(std::move(onWaiting)) {}

  bool Wait(std::chrono::milliseconds delay) override;
  void Stop() override { inner_.Stop(); }
  void Resume() override { inner_.Resume(); }

 private:
  Waiting& inner_;
  std::function<void(int)> onWaiting_;
};
