#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

// Ctrl+C (SIGINT) and SIGTERM for a run without a window. Both are blocked
// in the thread that makes this object, and so in every thread it starts
// afterwards (Qt's, libcurl's resolver), and one thread of this object's
// waits for them with sigwait: the stop then runs as ordinary code, which
// may take locks and wake a transfer, where a handler could only set a flag.
//
// A signal the program was started with ignored (a shell starts background
// jobs with SIGINT ignored) stays ignored: that choice was the caller's.
class StopSignals {
 public:
  // Make it before any other thread starts.
  StopSignals();
  ~StopSignals() { EndListening(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts waiting; `onStop` runs on the waiting thread at the first signal,
  // later ones change nothing. Call once.
  void Listen(std::function<void()> onStop);

  // Ends the waiting thread, so that what `onStop` refers to may go. The
  // signals stay blocked: one that arrives from now on is not acted on, as
  // the run it would stop is over.
  void EndListening();

  // The first signal that arrived, or 0.
  int received() const { return received_; }

 private:
  sigset_t watched_;
  int wakeSignal_ = 0;  // one of the watched signals, 0 when none is
  std::thread waiter_;
  std::atomic<bool> done_{false};
  std::atomic<int> received_{0};
};
