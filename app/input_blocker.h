#pragma once

#include <QObject>

// Eats the user's mouse and keyboard input to every window of the
// application while it lives; window-system events such as a close request
// still arrive.
class InputBlocker : public QObject {
 public:
  InputBlocker();
  ~InputBlocker() override;

  // While paused, input passes: a message shown in the middle of a run must
  // still be answerable.
  void setPaused(bool paused) { paused_ = paused; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool paused_ = false;
};
