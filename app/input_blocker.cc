/*
 * An event filter on the application object sees input before its receiver does, so one blocker
 * covers every window; qApp must exist for its whole life.
 */
#include "app/input_blocker.h"

#include <QApplication>
#include <QEvent>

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
      // True ends delivery here; unlisted types, such as paint and timer events, go on.
      return true;
    default:
      return false;
  }
}
