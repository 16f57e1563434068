#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <vector>

#include "app/api_key_store.h"
#include "app/batch_command.h"
#include "app/environment_key.h"
#include "app/form1.h"
#include "app/source_settings.h"
#include "batch/command_line.h"
#include "textfiles/scratch_folder.h"
#include "web/download.h"

namespace {

int RunWindow(int& argc, char** argv) {
  const HttpClientSetup http;
  QApplication app(argc, argv);
  QApplication::setApplicationName("brevantor");
  QApplication::setOrganizationName("brevantor");
  // The scratch files live in a folder of this window's own, however the
  // program was started: never in the folder it was started from.
  std::string err;
  const std::optional<ScratchFolder> scratch = ScratchFolder::Make(&err);
  if (!scratch) {
    QMessageBox::critical(nullptr, Form1::kCaption,
                          QString::fromStdString("Cannot make a folder for the scratch "
                                                 "files:\n" +
                                                 err + "."));
    return 1;
  }
  ApiKeyStore keys(KeyFromEnvironment());
  Form1 window(SourceSetup{kGoogleEngine, DefaultSettingsFile(), &keys});
  window.show();
  return app.exec();
}

// The name the program was started by, for its messages and usage.
std::string ProgramName(const char* argv0) {
  const std::string path = argv0 ? argv0 : "";
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? "brevantor" : name;
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before any application object exists: a window's needs a
  // display, which a run from a terminal or a script may not have.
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
      return RunBatchCommand(line, argc, argv);
    case CommandLine::Mode::kWindow:
      break;
  }
  return RunWindow(argc, argv);
}
