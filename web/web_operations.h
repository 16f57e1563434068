#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "web/download.h"
#include "web/download_outcome.h"
#include "web/http_request.h"

// The operations that leave the machine, and the wait between two questions
// to the same server, behind one seam: the lookup is handed the set it uses
// (the real one, one that keeps the window painting, a test's recorder).
class WebOperations {
 public:
  virtual ~WebOperations() = default;
  // Makes `request`, running `whileWaiting` (if given) while the transfer
  // waits; see Downloader::Download.
  virtual DownloadOutcome Fetch(const HttpRequest& request,
                                WhileWaiting* whileWaiting) = 0;
  // Several requests in flight at once, on the calling thread: Start hands
  // `request` over beside those in flight and names it; Next drives them all
  // until one has ended and hands that one back, running `whileWaiting` (if
  // given) while they wait, or hands back ticket 0 once `until` has come
  // (at once when nothing is in flight and there is no `until`; Stop() cuts
  // a wait with nothing in flight short); Cancel drops a request, whose end
  // is never handed back. See Downloader::Start.
  virtual TransferTicket Start(const HttpRequest& request) = 0;
  virtual EndedTransfer Next(WhileWaiting* whileWaiting, Deadline until) = 0;
  virtual void Cancel(TransferTicket ticket) = 0;
  // Fetches `url` into `localFile`.
  DownloadOutcome DownloadUrlToFile(const std::string& url, const std::string& localFile,
                                    WhileWaiting* whileWaiting = nullptr) {
    HttpRequest request;
    request.url = url;
    request.localFile = localFile;
    return Fetch(request, whileWaiting);
  }
  // See OpenUrl in open_url.h.
  virtual bool OpenUrl(const std::string& target, std::int16_t showCommand,
                       std::int32_t ownerWindow, std::string* err) = 0;
  // Who hears, later and on another thread, that a browser hand-off which
  // started ended badly: the address, and why. Empty: nobody.
  using OpenFailed =
      std::function<void(const std::string& target, const std::string& why)>;
  virtual void OnOpenFailed(OpenFailed) {}
  // Waits `delay` before the server is asked again; false when Stop() cut
  // the wait short.
  virtual bool Wait(std::chrono::milliseconds delay) = 0;
  // Ends the downloads or wait in progress, and makes every later one end
  // at once, until Resume(). May be called from any thread.
  virtual void Stop() = 0;
  virtual void Resume() = 0;
};

// The real operations: downloads over kept-alive connections on one multi
// handle, the browser through xdg-open.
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
  bool OpenUrl(const std::string& target, std::int16_t showCommand,
               std::int32_t ownerWindow, std::string* err) override;
  bool Wait(std::chrono::milliseconds delay) override;
  void Stop() override { downloader_.Abort(); }
  void Resume() override { downloader_.ClearAbort(); }
  void OnOpenFailed(OpenFailed handler) override;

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
