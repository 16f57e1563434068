// Decides the mode the program was started in, before anything of Qt's
// exists: a window needs a display, which a run from a terminal or a script
// may not have.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/batch_command.h"
#include "terminal/command_line.h"
#include "terminal/history_command.h"
#include "terminal/keyring_passwords.h"
#include "terminal/store_status_command.h"
#include "window/window_command.h"

namespace {

// The name the program was started by, for its messages and usage.
std::string ProgramName(const char* argv0) {
  const std::string path = argv0 ? argv0 : "";
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? "brevantor" : name;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const std::string program = ProgramName(argv[0]);
  switch (line.mode) {
    case CommandLine::Mode::kHelp:
      std::fputs(UsageText(program).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    case CommandLine::Mode::kVersion:
      std::printf("brevantor %s\n", BREVANTOR_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 2;
    case CommandLine::Mode::kUsageError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
                   program.c_str(), line.error.c_str(), program.c_str());
      return 2;
    case CommandLine::Mode::kBatch:
    case CommandLine::Mode::kCollect:
      return RunBatchCommand(line, argc, argv);
    case CommandLine::Mode::kHistory:
    case CommandLine::Mode::kStoreStatus: {
      // The team's server's password as the window keeps it, as --batch
      // uses it.
      KeyringPasswords passwords(argc, argv);
      const auto password = [&passwords](const std::string& host) {
        return passwords.For(host);
      };
      return line.mode == CommandLine::Mode::kHistory
                 ? RunHistoryCommand(line, stdout, stderr, password)
                 : RunStoreStatusCommand(stdout, stderr, password);
    }
    case CommandLine::Mode::kWindow:
      break;
  }
  // Qt aborts when it finds no display, with advice meant for a desktop:
  // say instead what works without one.
  const auto environment = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  if (!HasDisplay(line, environment)) {
    std::fprintf(stderr,
                 "%s: No display: to look names up without a window, use --batch (see "
                 "--help).\n",
                 program.c_str());
    return 2;
  }
  return RunWindowCommand(argc, argv);
}
