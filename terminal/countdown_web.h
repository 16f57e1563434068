#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "web/web_operations.h"

// Web operations that tell, second by second, how long a wait before the
// source is asked again has left to go, so that a run without a window can
// count it down where the window counts it down in its caption. Everything
// else is `inner`'s, Stop() included, which may therefore be called from any
// thread when inner's may.
class CountdownWeb : public WebOperations {
 public:
  // `onWaiting` hears the whole seconds left of a wait as they change, and 0
  // when it ends, however it ends; it runs on the waiting thread.
  CountdownWeb(WebOperations& inner, std::function<void(int secondsLeft)> onWaiting)
      : inner_(inner), onWaiting_(std::move(onWaiting)) {}

  DownloadOutcome Fetch(const HttpRequest& request, WhileWaiting* whileWaiting) override {
    return inner_.Fetch(request, whileWaiting);
  }
  bool OpenUrl(const std::string& target, std::int16_t showCommand,
               std::int32_t ownerWindow, std::string* err) override {
    return inner_.OpenUrl(target, showCommand, ownerWindow, err);
  }
  void OnOpenFailed(OpenFailed handler) override {
    inner_.OnOpenFailed(std::move(handler));
  }
  bool Wait(std::chrono::milliseconds delay) override;
  TransferTicket Start(const HttpRequest& request) override {
    return inner_.Start(request);
  }
  EndedTransfer Next(WhileWaiting* whileWaiting, Deadline until) override {
    return inner_.Next(whileWaiting, until);
  }
  void Cancel(TransferTicket ticket) override { inner_.Cancel(ticket); }
  void Stop() override { inner_.Stop(); }
  void Resume() override { inner_.Resume(); }

 private:
  WebOperations& inner_;
  std::function<void(int)> onWaiting_;
};
