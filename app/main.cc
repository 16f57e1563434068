#include <QApplication>

#include "app/form1.h"
#include "platform/download.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("brevantor");
  // Sets up the HTTP client before any worker thread uses it.
  TheDownloader();
  Form1 window;
  window.show();
  return app.exec();
}
