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
  // `onWaiting` hears the wait counted down; it runs on the waiting thread.
  CountdownWeb(Waiting& inner, WaitShown onWaiting)
      : inner_(inner), onWaiting_(std::move(onWaiting)) {}

  bool Wait(std::chrono::milliseconds delay, WaitCause cause) override;
  void Stop() override { inner_.Stop(); }
  void Resume() override { inner_.Resume(); }

 private:
  Waiting& inner_;
  WaitShown onWaiting_;
};
