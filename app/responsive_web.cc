#include "app/responsive_web.h"

#include <QEventLoop>
#include <QMetaObject>
#include <condition_variable>
#include <mutex>
#include <thread>

ResponsiveWeb::ResponsiveWeb(WebOperations& inner,
                             std::function<void(const std::string&)> onBrowserError)
    : inner_(inner), onBrowserError_(std::move(onBrowserError)) {}

ResponsiveWeb::~ResponsiveWeb() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

// One worker for all downloads of a run: a thread per download would cost
// more than the rest of a quick lookup.
void ResponsiveWeb::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || job_; });
    if (!job_) return;
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
    done_ = true;
    // Queued, so it is seen even if the loop has not started yet.
    if (loop_) QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    changed_.notify_all();
  }
}

bool ResponsiveWeb::DownloadUrlToFile(const std::string& url,
                                      const std::string& localFile, std::string* err) {
  if (!worker_.joinable()) worker_ = std::thread(&ResponsiveWeb::Work, this);
  bool ok = false;
  std::string reason;
  std::unique_lock<std::mutex> lock(mutex_);
  done_ = false;
  job_ = [&] { ok = inner_.DownloadUrlToFile(url, localFile, &reason); };
  changed_.notify_all();
  // A quick download ends without a trip through the event loop, as long as
  // the window was painted less than a frame ago: a long run of quick
  // lookups then costs no repaint per name, and the window still repaints
  // and hears a close request at least once a frame.
  changed_.wait_until(lock, lastPump_ + kFrame, [this] { return done_; });
  if (!done_) {
    QEventLoop loop;
    loop_ = &loop;
    lock.unlock();
    loop.exec();
    lock.lock();
    loop_ = nullptr;
    lastPump_ = std::chrono::steady_clock::now();
  }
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
