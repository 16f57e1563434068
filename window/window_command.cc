#include "window/window_command.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>
#include <string>

#include "lookup/search_address.h"
#include "setup/api_key_store.h"
#include "setup/environment_key.h"
#include "setup/source_settings.h"
#include "store/count_store.h"
#include "textfiles/scratch_folder.h"
#include "web/download.h"
#include "window/close_signals.h"
#include "window/form1.h"

int RunWindowCommand(int& argc, char** argv) {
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
  ApiKeyStore keys(KeyFromEnvironment(), KeyringPluginAt(DefaultKeyringPlugin()));
  Form1 window(SourceSetup{kGoogleEngine, DefaultSettingsFile(), &keys});
  // Asked to end, the window closes as it does for the user, so that what
  // is made above is undone on the way out; the status tells the caller
  // which signal ended it, as a shell's would.
  const CloseSignals endRequests([] { QApplication::closeAllWindows(); });
  window.KeepCountsAt(DefaultStorePath());
  window.show();
  // Answers an earlier sitting left waiting at a queued service come first.
  QTimer::singleShot(0, &window, &Form1::CollectWaiting);
  const int status = app.exec();
  return endRequests.received() != 0 ? 128 + endRequests.received() : status;
}
