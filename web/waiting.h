#pragma once

#include <chrono>

#include "web/stoppable.h"

// The wait before a server is asked again. Stop() cuts it short.
class Waiting : public virtual Stoppable {
 public:
  // Waits `delay`; false when Stop() cut the wait short.
  virtual bool Wait(std::chrono::milliseconds delay) = 0;
};
