#include <QApplication>

#include "app/form1.h"
#include "web/download.h"

int main(int argc, char** argv) {
  const HttpClientSetup http;
  QApplication app(argc, argv);
  QApplication::setApplicationName("brevantor");
  Form1 window;
  window.show();
  return app.exec();
}
