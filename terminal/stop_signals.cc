#include "terminal/stop_signals.h"

#include <pthread.h>

namespace {

bool Ignored(int signal) {
  struct sigaction action {};
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

StopSignals::StopSignals() {
  sigemptyset(&watched_);
  for (const int signal : {SIGINT, SIGTERM}) {
    // An ignored signal is dropped when it is sent, blocked or not: it would
    // never reach sigwait, nor could it wake the waiter at the end.
    if (Ignored(signal)) continue;
    sigaddset(&watched_, signal);
    if (wakeSignal_ == 0) wakeSignal_ = signal;
  }
  pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
}

void StopSignals::EndListening() {
  if (!waiter_.joinable()) return;
  done_ = true;
  // Aimed at the waiter alone, which takes it as the word to end.
  pthread_kill(waiter_.native_handle(), wakeSignal_);
  waiter_.join();
}

void StopSignals::Listen(std::function<void()> onStop) {
  if (wakeSignal_ == 0) return;  // nothing can arrive
  waiter_ = std::thread([this, onStop = std::move(onStop)] {
    for (;;) {
      int signal = 0;
      if (sigwait(&watched_, &signal) != 0) continue;
      if (done_) return;
      int none = 0;
      if (received_.compare_exchange_strong(none, signal)) onStop();
    }
  });
}
