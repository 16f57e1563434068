// Runs the stand-in engine as a program, for tests that drive the real binary
// from outside: stand_in_engine PORT [REQUEST_LOG] [HOST]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/stand_in_engine.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [REQUEST_LOG] [HOST]\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  StandInEngine engine(std::atoi(argv[1]), argc > 3 ? argv[3] : "127.0.0.1");
  if (argc > 2) engine.SetRequestLog(argv[2]);
  engine.Answer("nothing.example", {EngineAnswer::Kind::kNoMatch});
  engine.Answer("broken.example", {EngineAnswer::Kind::kRaw, "", 500, "broken"});
  // Holds a run at one name for as long as a test needs it there.
  engine.Answer("hold.example", {EngineAnswer::Kind::kHold});
  // The page today's engine sends a program that runs no JavaScript.
  for (const char* name : {"js1.example", "js2.example", "js3.example", "js4.example"})
    engine.Answer(name, {EngineAnswer::Kind::kRaw, "", 200,
                         "<p>Please turn on JavaScript to continue.</p>"});
  std::printf("listening on %s\n", engine.Address().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
