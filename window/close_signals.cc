#include "window/close_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

// The pipe's write end, for the handler: a signal handler is given nothing
// but the signal's number.
int wakeFd = -1;

void WriteSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  if (::write(wakeFd, &byte, 1) < 0) {
    // Full: enough bytes are waiting to wake the window already.
  }
  errno = saved;
}

}  // namespace

CloseSignals::CloseSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
  // Without a pipe the signals keep what they had: the program still ends on
  // them, only without its clean-up.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeFd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a system call that the signal cuts into elsewhere in the
  // program carries on as if nothing happened.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (Watched& w : watched_) {
    if (::sigaction(w.signal, nullptr, &w.previous) != 0 ||
        w.previous.sa_handler == SIG_IGN)
      continue;
    w.handled = ::sigaction(w.signal, &action, nullptr) == 0;
  }
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1)
      if (received_ == 0) received_ = byte;
    if (onSignal_) onSignal_();
  });
}

CloseSignals::~CloseSignals() {
  for (const Watched& w : watched_)
    if (w.handled) ::sigaction(w.signal, &w.previous, nullptr);
  // Only now: a signal that came before the handlers were put back still
  // had a pipe to write to.
  wakeFd = -1;
  delete notifier_;
  for (const int fd : pipe_)
    if (fd >= 0) ::close(fd);
}
