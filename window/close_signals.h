#pragma once

#include <signal.h>

#include <QObject>
#include <array>
#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal the
// program was started from) as a request to close, answered by `onSignal`
// on the window's thread in its event loop, as a click on the window's close
// button is: a run under way stops first, and the program then ends through
// its own clean-up, which removes its scratch folder. The signal handler
// only writes the signal's number to a pipe the event loop watches: nothing
// else is safe in a handler.
//
// Each handler serves once: the same signal again ends the program at once,
// for a user who will not wait. A signal the program was started with
// ignored (`nohup`, a shell's background job) stays ignored: that choice was
// the caller's. One object at a time; make it once the application object
// exists.
class CloseSignals : public QObject {
 public:
  explicit CloseSignals(std::function<void()> onSignal);
  ~CloseSignals() override;
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  // The first signal that arrived, or 0.
  int received() const { return received_; }

 private:
  struct Watched {
    int signal;
    struct sigaction previous;  // put back at the end
    bool handled;               // by this object
  };

  std::function<void()> onSignal_;
  std::array<Watched, 3> watched_{{{SIGTERM, {}, false},
                                   {SIGINT, {}, false},
                                   {SIGHUP, {}, false}}};
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  int received_ = 0;
};
