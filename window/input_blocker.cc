#include "window/input_blocker.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

InputBlocker::InputBlocker(std::function<void()> onEscape)
    : onEscape_(std::move(onEscape)) {
  qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker() { qApp->removeEventFilter(this); }

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (paused_ || (passThrough_ && watched == static_cast<QObject*>(passThrough_)))
    return false;
  if (event->type() == QEvent::KeyPress && onEscape_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
    onEscape_();
    return true;
  }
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
