#pragma once

#include <chrono>
#include <functional>

#include "web/transfers.h"
#include "web/waiting.h"

// Transfers and waits that keep the window painting: while a download waits
// on the network, the window's pending events get their turn at least once
// a frame, on this same thread; a wait before the engine is asked again runs
// the event loop and counts down through `onWaiting`. The handler that
// started it still runs to its end in order, but the window repaints and
// the desktop does not take it for hung. User input is held back meanwhile
// by the caller (see input_blocker.h).
class ResponsiveWeb : public Transfers, public Waiting, private WhileWaiting {
 public:
  // `inner` does the transfers; the waits are the window's own. `onWaiting`
  // hears the whole seconds left of a wait as they change, and 0 when it
  // ends.
  ResponsiveWeb(Transfers& inner, WaitShown onWaiting);

  // Gives the window's events their turn once a frame, across downloads:
  // a run of quick downloads costs no repaint per name.
  DownloadOutcome Fetch(const HttpRequest& request, WhileWaiting* whileWaiting) override;
  // The same for requests in flight together.
  TransferTicket Start(const HttpRequest& request) override {
    return inner_.Start(request);
  }
  EndedTransfer Next(WhileWaiting* whileWaiting, Deadline until) override;
  void Cancel(TransferTicket ticket) override { inner_.Cancel(ticket); }
  bool Wait(std::chrono::milliseconds delay, WaitCause cause) override;
  // Ends the wait and the transfers in progress. Only from the window's
  // thread.
  void Stop() override;
  void Resume() override;

 private:
  static constexpr std::chrono::milliseconds kFrame{40};
  std::chrono::steady_clock::time_point Due() const override {
    return lastTurn_ + kFrame;
  }
  void Run() override;

  Transfers& inner_;
  WaitShown onWaiting_;
  bool stopped_ = false;
  // When the window's events last had their turn during a download.
  std::chrono::steady_clock::time_point lastTurn_{};
};
