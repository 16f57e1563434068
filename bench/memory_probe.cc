// Shows the program's window, asking the engine at ENGINE, and prints its
// peak memory in kB:
//   memory_probe idle|paste|run NAMES ENGINE
// idle: the window shown; paste: NAMES names pasted as well; run: and looked
// up. It links what the window links and nothing of the tests' stand-ins,
// whose own libraries (TLS among them) would otherwise be loaded before the
// window is idle and hide what a first run loads: its figures are the
// program's. BENCH_SMAPS=FILE keeps its memory map, to see what a figure is
// made of.
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_names.h"
#include "web/download.h"
#include "web/web_operations.h"
#include "window/form1.h"

namespace {

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  const int names = std::atoi(argv[2]);
  // The run's scratch files go to a folder of the probe's own.
  std::string work = (std::filesystem::temp_directory_path() / "brevantor-mem-XXXXXX").string();
  if (!::mkdtemp(work.data())) return 1;
  std::filesystem::current_path(work);
  long peak = -1;
  {
    const HttpClientSetup http;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SystemWebOperations web;
    Form1 form(SourceSetup{argv[3]}, web);
    form.show();
    if (QTest::qWaitForWindowExposed(&form)) {
      if (mode == "paste" || mode == "run")
        form.findChild<QPlainTextEdit*>("Text1")->setPlainText(
            QString::fromStdString(Names(names)));
      if (mode == "run") form.Command1_Click();
      if (const char* smaps = std::getenv("BENCH_SMAPS")) {
        std::ifstream from("/proc/self/smaps");
        std::ofstream(smaps) << from.rdbuf();
      }
      peak = PeakRssKb();
    }
  }
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(work, ec);
  if (peak < 0) return 1;
  std::printf("%ld\n", peak);
  return 0;
}
