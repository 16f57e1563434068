#include "app/responsive_web.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

ResponsiveWeb::ResponsiveWeb(WebOperations& inner,
                             std::function<void(const std::string&)> onBrowserError,
                             std::function<void(int)> onWaiting)
    : inner_(inner),
      onBrowserError_(std::move(onBrowserError)),
      onWaiting_(std::move(onWaiting)) {}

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
    changed_.notify_all();
  }
}

DownloadOutcome ResponsiveWeb::DownloadUrlToFile(const std::string& url,
                                                 const std::string& localFile) {
  if (!worker_.joinable()) worker_ = std::thread(&ResponsiveWeb::Work, this);
  DownloadOutcome outcome;
  std::unique_lock<std::mutex> lock(mutex_);
  done_ = false;
  job_ = [&] { outcome = inner_.DownloadUrlToFile(url, localFile); };
  changed_.notify_all();
  // The window's pending events (a repaint, the line just added, a close
  // request) are handled while the download is in flight, never after it
  // ended: the caller is woken the moment the worker is done, with no trip
  // through an event loop, so a run costs no more than its downloads.
  // A run of quick downloads hands them a turn once a frame, not once a name.
  while (!changed_.wait_until(lock, lastTurn_ + kFrame, [this] { return done_; })) {
    lock.unlock();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lock.lock();
    lastTurn_ = std::chrono::steady_clock::now();
  }
  return outcome;
}

bool ResponsiveWeb::OpenUrl(const std::string& target, std::int16_t showCommand,
                            std::int32_t ownerWindow, std::string* err) {
  std::string reason;
  const bool ok = inner_.OpenUrl(target, showCommand, ownerWindow, &reason);
  if (!ok && onBrowserError_) onBrowserError_(reason);
  if (err) *err = reason;
  return ok;
}

bool ResponsiveWeb::Wait(std::chrono::milliseconds delay) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + delay;
  QEventLoop loop;
  QTimer tick;
  int shown = -1;
  const auto check = [&] {
    const auto left = end - Clock::now();
    if (stopped_ || left <= Clock::duration::zero()) {
      loop.quit();
      return;
    }
    const int seconds = static_cast<int>(
        std::chrono::ceil<std::chrono::seconds>(left).count());
    if (seconds != shown && onWaiting_) onWaiting_(shown = seconds);
  };
  // A short tick: the countdown moves on each second, and a stop (which
  // quits nothing by itself) is seen within a tenth of one.
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  tick.start(std::min<std::chrono::milliseconds>(delay, std::chrono::milliseconds(100)));
  check();
  if (!stopped_ && Clock::now() < end) loop.exec();
  if (onWaiting_) onWaiting_(0);
  return !stopped_;
}

void ResponsiveWeb::Stop() {
  stopped_ = true;
  inner_.Stop();
}

void ResponsiveWeb::Resume() {
  stopped_ = false;
  inner_.Resume();
}
