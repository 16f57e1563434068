#pragma once

#include <QObject>
#include <functional>

#include "platform/web_operations.h"

// Web operations that keep the window painting: each download runs on a
// worker thread while the caller waits in a local event loop, so the handler
// that started it still runs to its end in order, but the window repaints and
// the desktop does not take it for hung. User input is held back meanwhile
// by the caller (see InputBlocker).
class ResponsiveWeb : public WebOperations {
 public:
  // `inner` does the real work; `onBrowserError` hears why a browser view
  // could not be started.
  ResponsiveWeb(WebOperations& inner, std::function<void(const std::string&)> onBrowserError)
      : inner_(inner), onBrowserError_(std::move(onBrowserError)) {}

  bool DownloadUrlToFile(const std::string& url, const std::string& localFile,
                         std::string* err) override;
  bool OpenUrl(const std::string& target, std::int16_t showCommand, std::int32_t ownerWindow,
               std::string* err) override;

 private:
  WebOperations& inner_;
  std::function<void(const std::string&)> onBrowserError_;
};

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
