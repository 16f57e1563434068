// The command line's library alone, as a program: what it links is what
// --batch needs, and the rooms test reads that off its dynamic section.
#include <string>
#include <vector>

#include "terminal/batch_command.h"
#include "terminal/command_line.h"

int main(int argc, char** argv) {
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.mode != CommandLine::Mode::kBatch) return 2;
  return RunBatchCommand(line, argc, argv);
}
