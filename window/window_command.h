#pragma once

// The program with its window: reads the count source the settings choose
// when a run needs it, and keeps its scratch files in a folder of its own.
// Returns the exit status. `argc` and `argv` go to Qt's application object,
// which they must outlive.
int RunWindowCommand(int& argc, char** argv);
