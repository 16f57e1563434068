// Runs the stand-in shaped like DataForSEO as a program, for tests that
// drive the real binary from outside:
//   stand_in_task PORT_FILE POST_LOG LOGIN PASSWORD [READY_AFTER_MS]
// It listens on 127.0.0.1 at a free port, which it writes to PORT_FILE once
// it answers, and appends a line "KEYWORD TAG ID" to POST_LOG for each task
// it takes, before the post is answered. A task is ready READY_AFTER_MS
// milliseconds after it was posted (0 when not given). It ends at SIGTERM or
// SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/stand_in_task_service.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PORT_FILE POST_LOG LOGIN PASSWORD [READY_AFTER_MS]\n",
                 argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  StandInTaskService service(argv[3], argv[4]);
  service.SetBalance(43.10);
  if (argc > 5) service.SetReadyAfter(std::chrono::milliseconds(std::atol(argv[5])));
  const std::string postLog = argv[2];
  service.OnPosted([&postLog](const StandInTaskService::Posted& task) {
    std::ofstream(postLog, std::ios::app)
        << task.keyword << ' ' << task.tag << ' ' << task.id << '\n';
  });
  // Written whole under another name first: a test polling for it never
  // reads half a number.
  const std::string portFile = argv[1];
  std::ofstream(portFile + ".new") << service.port() << "\n";
  std::rename((portFile + ".new").c_str(), portFile.c_str());
  for (;;) {
    if (sigwaitinfo(&stop, nullptr) > 0) return 0;
  }
}
