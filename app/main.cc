#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "app/api_key_store.h"
#include "app/form1.h"
#include "app/source_settings.h"
#include "textfiles/scratch_folder.h"
#include "web/download.h"

namespace {

// The key the user gave in the environment, which wins over a kept one.
std::optional<std::string> KeyFromEnvironment() {
  const char* key = std::getenv("BREVANTOR_API_KEY");
  return key ? std::optional<std::string>(key) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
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
