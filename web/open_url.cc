/*
 * Starts xdg-open on an address and returns once the start has succeeded or failed, leaving a
 * detached thread to wait for the program's end. A failed start is told through the return value
 * and *err; a later failure reaches the caller only through the callback, worded from the wait
 * status.
 */
#include "web/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// What xdg-open's end means, from its wait status; empty when it went well.
// The exit statuses are the ones xdg-open documents.
std::string OpenerFailure(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::sigabbrev_np(signal);  // unlike strsignal, safe on any thread
    // The short name comes without its prefix, so signal 9 gives "KILL" and reads SIGKILL; a
    // number with no name gives null and is shown as digits.
    return "xdg-open was killed by signal " +
           (name ? "SIG" + std::string(name) : std::to_string(signal));
  }
  if (!WIFEXITED(status)) return "xdg-open ended in an unknown way";
  switch (WEXITSTATUS(status)) {
    case 0:
      return {};
    case 1:
      return "xdg-open did not understand how it was called";
    case 2:
      return "xdg-open found nothing at the address it was given";
    case 3:
      return "no program was found to open it (is a web browser installed and set as "
             "the default?)";
    case 4:
      return "the program meant to open it failed";
    default:
      return "xdg-open ended with status " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace

bool OpenUrl(const std::string& target, std::string* err,
             std::function<void(const std::string& why)> onFailure) {
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
  if (rc != 0) {
    if (err) *err = "could not start xdg-open: " + std::string(std::strerror(rc));
    return false;
  }
  std::thread([pid, onFailure = std::move(onFailure)] {
    int status = 0;
    pid_t reaped = 0;
    // A signal may interrupt the wait while the child still runs, so EINTR waits again. The
    // callback is checked only afterwards, so that the child is reaped even when nobody listens.
    while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped != pid || !onFailure) return;
    if (std::string why = OpenerFailure(status); !why.empty()) onFailure(why);
  }).detach();
  return true;
}
