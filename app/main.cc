#include <QApplication>
#include <QMessageBox>

#include "app/form1.h"
#include "textfiles/scratch_folder.h"
#include "web/download.h"

int main(int argc, char** argv) {
  const HttpClientSetup http;
  QApplication app(argc, argv);
  QApplication::setApplicationName("brevantor");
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
  Form1 window;
  window.show();
  return app.exec();
}
