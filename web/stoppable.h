#pragma once

// What the user can cut short: the transfers and the waits of a run. The
// same Stop ends both, for a stop means the whole run, so transfers and
// waiting share this part (as a virtual base: one object that does both is
// stopped once).
class Stoppable {
 public:
  virtual ~Stoppable() = default;
  // Ends what is in progress, and makes every later one end at once, until
  // Resume(). Where it may be called from is the implementation's say.
  virtual void Stop() = 0;
  virtual void Resume() = 0;
};
