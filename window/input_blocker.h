#pragma once

#include <QObject>
#include <functional>

class QAbstractScrollArea;
class QWidget;

// Eats the user's mouse and keyboard input to every window of the
// application while it lives; window-system events such as a close request
// still arrive, and so do pointer moves, so that tooltips still show.
// Escape is not passed on either: it calls `onEscape`, the user's way to
// stop what holds the window busy.
//
// Input is judged by the widget it is aimed at, wherever Qt hands it over
// first: the window system's mouse and key events reach the top-level window
// before Qt passes them on to the widget under the pointer or with the focus,
// and are judged at both.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(std::function<void()> onEscape = {});
  ~InputBlocker() override;

  // While paused, input passes: a message shown in the middle of a run must
  // still be answerable.
  void setPaused(bool paused) { paused_ = paused; }
  // Input aimed at `widget` passes: the button that stops what holds the
  // window (a click, or Space and Enter while it has the focus).
  void setPassThrough(QWidget* widget) { passThrough_ = widget; }
  // `area` can still be scrolled: the wheel over it passes, and so do clicks
  // and drags on its scroll bars. Nothing else reaches it.
  void setScrollable(QAbstractScrollArea* area) { scrollable_ = area; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether input of `event`'s kind aimed at `target` may pass.
  bool Lets(const QWidget* target, const QEvent* event) const;

  std::function<void()> onEscape_;
  bool paused_ = false;
  QWidget* passThrough_ = nullptr;
  QAbstractScrollArea* scrollable_ = nullptr;
};
