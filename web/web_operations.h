#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "web/browser.h"
#include "web/download.h"
#include "web/transfers.h"
#include "web/waiting.h"

// Transfers, waits and the browser from one object, stopped as one: what
// the window is handed, and what a lookup that needs nothing changed takes
// whole (see ResultCountLookup). Whoever changes one part (keeping the
// window painting, counting a wait down) wraps that part alone and hands
// the parts over one by one.
class WebOperations : public Transfers, public Waiting, public Browser {};

// The real operations: downloads over kept-alive connections on one multi
// handle, the browser through xdg-open. Stop() may be called from any
// thread.
class SystemWebOperations : public WebOperations {
 public:
  explicit SystemWebOperations(DownloadLimits limits = {}) : downloader_(limits) {}

  DownloadOutcome Fetch(const HttpRequest& request, WhileWaiting* whileWaiting) override;
  TransferTicket Start(const HttpRequest& request) override {
    return downloader_.Start(request);
  }
  EndedTransfer Next(WhileWaiting* whileWaiting, Deadline until) override {
    return downloader_.Next(whileWaiting, until);
  }
  void Cancel(TransferTicket ticket) override { downloader_.Cancel(ticket); }
  bool OpenUrl(const std::string& target, std::string* err) override;
  void OnOpenFailed(OpenFailed handler) override;
  bool Wait(std::chrono::milliseconds delay, WaitCause cause) override;
  void Stop() override { downloader_.Abort(); }
  void Resume() override { downloader_.ClearAbort(); }

 private:
  Downloader downloader_;
  // Shared with the threads that wait for the browser's opener, which may
  // outlive this object.
  struct Listener {
    std::mutex mutex;
    OpenFailed handler;
  };
  std::shared_ptr<Listener> openFailed_ = std::make_shared<Listener>();
};
