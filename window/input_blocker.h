#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Eats the user's mouse and keyboard input to every window of the
// application while it lives; window-system events such as a close request
// still arrive. Escape is not passed on either: it calls `onEscape`, the
// user's way to stop what holds the window busy.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(std::function<void()> onEscape = {});
  ~InputBlocker() override;

  // While paused, input passes: a message shown in the middle of a run must
  // still be answerable.
  void setPaused(bool paused) { paused_ = paused; }
  // Input to `widget` passes: the button that stops what holds the window.
  void setPassThrough(QWidget* widget) { passThrough_ = widget; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onEscape_;
  bool paused_ = false;
  QWidget* passThrough_ = nullptr;
};
