#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/web_operations.h"

class QEventLoop;

// Web operations that keep the window painting: each download runs on a
// worker thread while the caller waits, in a local event loop whenever the
// window was last painted a frame ago or more. The handler that started it
// still runs to its end in order, but the window repaints and the desktop
// does not take it for hung. User input is held back meanwhile by the caller
// (see input_blocker.h).
class ResponsiveWeb : public WebOperations {
 public:
  // `inner` does the real work; `onBrowserError` hears why a browser view
  // could not be started.
  ResponsiveWeb(WebOperations& inner,
                std::function<void(const std::string&)> onBrowserError);
  ~ResponsiveWeb() override;

  bool DownloadUrlToFile(const std::string& url, const std::string& localFile,
                         std::string* err) override;
  bool OpenUrl(const std::string& target, std::int16_t showCommand,
               std::int32_t ownerWindow, std::string* err) override;

 private:
  static constexpr std::chrono::milliseconds kFrame{40};
  void Work();

  WebOperations& inner_;
  std::function<void(const std::string&)> onBrowserError_;
  std::chrono::steady_clock::time_point lastPump_{};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // the next download, until the worker takes it
  bool done_ = false;          // the last download has ended
  bool stopping_ = false;
  QEventLoop* loop_ = nullptr;  // set while the caller waits in it
  std::thread worker_;
};
