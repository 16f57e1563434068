#include "window/responsive_web.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

ResponsiveWeb::ResponsiveWeb(Transfers& inner, WaitShown onWaiting)
    : inner_(inner), onWaiting_(std::move(onWaiting)) {}

DownloadOutcome ResponsiveWeb::Fetch(const HttpRequest& request, WhileWaiting*) {
  // On this thread: a hand-over to a worker and back costs more than the
  // rest of a lookup to a slow engine, once the other core has gone idle.
  return inner_.Fetch(request, this);
}

EndedTransfer ResponsiveWeb::Next(WhileWaiting*, Deadline until) {
  return inner_.Next(this, until);
}

void ResponsiveWeb::Run() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastTurn_ = std::chrono::steady_clock::now();
}

bool ResponsiveWeb::Wait(std::chrono::milliseconds delay, WaitCause cause) {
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
    const int seconds =
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
    if (seconds != shown && onWaiting_) onWaiting_(shown = seconds, cause);
  };
  // A short tick: the countdown moves on each second, and a stop (which
  // quits nothing by itself) is seen within a tenth of one.
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  tick.start(std::min<std::chrono::milliseconds>(delay, std::chrono::milliseconds(100)));
  check();
  if (!stopped_ && Clock::now() < end) loop.exec();
  if (onWaiting_) onWaiting_(0, cause);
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
