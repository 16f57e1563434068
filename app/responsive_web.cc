#include "app/responsive_web.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <thread>

bool ResponsiveWeb::DownloadUrlToFile(const std::string& url, const std::string& localFile,
                                      std::string* err) {
  QEventLoop loop;
  bool ok = false;
  std::string reason;
  std::thread worker([&] {
    ok = inner_.DownloadUrlToFile(url, localFile, &reason);
    // Queued, so it is seen even if the loop has not started yet.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (err) *err = reason;
  return ok;
}

bool ResponsiveWeb::OpenUrl(const std::string& target, std::int16_t showCommand,
                            std::int32_t ownerWindow, std::string* err) {
  std::string reason;
  const bool ok = inner_.OpenUrl(target, showCommand, ownerWindow, &reason);
  if (!ok && onBrowserError_) onBrowserError_(reason);
  if (err) *err = reason;
  return ok;
}

InputBlocker::InputBlocker() { qApp->installEventFilter(this); }

InputBlocker::~InputBlocker() { qApp->removeEventFilter(this); }

bool InputBlocker::eventFilter(QObject*, QEvent* event) {
  if (paused_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}
