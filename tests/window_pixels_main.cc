// Tells from outside whether part of a window looks the same as before:
//   window_pixels WINDOW_ID X Y WIDTH HEIGHT [PICTURE.png]
// prints a digest of that rectangle's pixels, as the X server has them, and
// saves them as a picture too when asked (to see what a failed test saw).
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s WINDOW_ID X Y WIDTH HEIGHT [PICTURE.png]\n", argv[0]);
    return 2;
  }
  // The window is an X window, whatever platform the caller's tests use.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  const WId window = std::strtoull(argv[1], nullptr, 0);
  const QImage image = QGuiApplication::primaryScreen()
                           ->grabWindow(window, std::atoi(argv[2]), std::atoi(argv[3]),
                                        std::atoi(argv[4]), std::atoi(argv[5]))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "%s: cannot read window %s\n", argv[0], argv[1]);
    return 1;
  }
  if (argc == 7 && !image.save(argv[6])) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[6]);
    return 1;
  }
  const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()),
                          image.sizeInBytes());
  std::printf("%s\n",
              QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex().data());
  return 0;
}
