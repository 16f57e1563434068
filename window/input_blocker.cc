#include "window/input_blocker.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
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

bool IsMouseButton(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick;
}

bool IsKey(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
         type == QEvent::ShortcutOverride;
}

bool Within(const QWidget* outer, const QWidget* w) {
  return outer && w && (outer == w || outer->isAncestorOf(w));
}

// The widget a top-level window shows: Qt hands it on what arrives there.
QWidget* WidgetOf(const QWindow* window) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowHandle() == window) return top;
  return nullptr;
}

// The widget Qt will hand a mouse button or wheel event on to, as it finds
// it: one that holds the mouse, else the one under the pointer.
QWidget* UnderPointer(const QWindow* window, const QSinglePointEvent* event) {
  if (QWidget* grabber = QWidget::mouseGrabber()) return grabber;
  QWidget* top = WidgetOf(window);
  if (!top) return nullptr;
  QWidget* child = top->childAt(event->position().toPoint());
  return child ? child : top;
}

}  // namespace

InputBlocker::InputBlocker(std::function<void()> onEscape)
    : onEscape_(std::move(onEscape)) {
  qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker() { qApp->removeEventFilter(this); }

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (paused_ || !IsInput(type)) return false;
  if (type == QEvent::KeyPress && onEscape_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
    onEscape_();
    return true;
  }
  if (watched->isWidgetType()) return !Lets(static_cast<QWidget*>(watched), event);
  const auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return true;  // a shortcut to an action, say
  // A release goes on to whichever widget took the press, even when the
  // pointer has left it by now: judged there.
  if (type == QEvent::MouseButtonRelease) return false;
  if (IsMouseButton(type) || type == QEvent::Wheel)
    return !Lets(UnderPointer(window, static_cast<QSinglePointEvent*>(event)), event);
  if (IsKey(type)) return !Lets(QApplication::focusWidget(), event);
  return true;
}

bool InputBlocker::Lets(const QWidget* target, const QEvent* event) const {
  const QEvent::Type type = event->type();
  if (Within(passThrough_, target)) return IsMouseButton(type) || IsKey(type);
  if (!Within(scrollable_, target)) return false;
  if (type == QEvent::Wheel) return true;
  // Only the scroll bars: a click on a line could start what the line does.
  return IsMouseButton(type) && qobject_cast<const QScrollBar*>(target) != nullptr;
}
