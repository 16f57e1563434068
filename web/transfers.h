#pragma once

#include <string>

#include "web/download.h"
#include "web/download_outcome.h"
#include "web/http_request.h"
#include "web/stoppable.h"

// The requests that leave the machine: one at a time, or several in flight
// together. Stop() ends those in progress.
class Transfers : public virtual Stoppable {
 public:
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
};
