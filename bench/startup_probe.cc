// Started with the monotonic clock's reading (ns) taken just before its
// exec, shows a window, prints how many ns passed until the window was on
// screen, and ends at once. The window is the program's, or with
// BREVANTOR_MINIMAL_WINDOW the baseline: Qt's minimal "hello" program, one
// window with one label.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifndef BREVANTOR_MINIMAL_WINDOW
#include "lookup/search_address.h"
#include "setup/api_key_store.h"
#include "setup/environment_key.h"
#include "setup/source_settings.h"
#include "web/download.h"
#include "window/form1.h"
#endif

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const long long spawned = std::atoll(argv[1]);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
#ifdef BREVANTOR_MINIMAL_WINDOW
  QWidget window;
  window.resize(306, 172);
  QLabel hello("Hello", &window);
#else
  // As the program starts its window.
  const HttpClientSetup http;
  QApplication::setApplicationName("brevantor");
  QApplication::setOrganizationName("brevantor");
  ApiKeyStore keys(KeyFromEnvironment(), KeyringPluginAt(DefaultKeyringPlugin()));
  Form1 window(SourceSetup{kGoogleEngine, DefaultSettingsFile(), &keys});
#endif
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld\n", now.tv_sec * 1000000000LL + now.tv_nsec - spawned);
  std::fflush(stdout);
  _exit(0);  // what comes after the window is shown is not start-up
}
