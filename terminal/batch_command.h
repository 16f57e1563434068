#pragma once

#include "terminal/command_line.h"
#include "terminal/terminal_streams.h"

// `brevantor --batch [--csv] [FILE]`: reads the list, looks every name up
// through the count source saved for the window, with the key found as the
// window finds it, and writes the results to standard output in the list's
// order. No window starts, so no display is needed. Ctrl+C or SIGTERM cuts
// the lookup in flight short and prints the lines found so far. Returns the
// exit status: 0 every name got a count, 1 some did not, 2 nothing could be
// looked up (the list, the count source or the scratch folder was at fault)
// or the results could not be written, 128 + the signal when stopped.
//
// Must be called before any thread starts: it blocks the stop signals for
// every thread but its own listener. `argc` and `argv` go to Qt's core
// application object, which they must outlive. The list is read from, and
// the lines and messages written to, `streams`; progress is shown only
// where the messages go to a terminal.
int RunBatchCommand(const CommandLine& line, int& argc, char** argv,
                    TerminalStreams streams = {});
