#pragma once

#include <cstdio>

// Where a command of the terminal reads its list and writes its lines and
// messages: the process's own streams, or a test's.
struct TerminalStreams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};
