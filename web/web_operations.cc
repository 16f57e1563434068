/*
 * Passes transfers and waits on to one downloader, and opens addresses with a callback that tells
 * a late failure to whichever handler is set by then.
 */
#include "web/web_operations.h"

#include "web/open_url.h"

DownloadOutcome SystemWebOperations::Fetch(const HttpRequest& request,
                                           WhileWaiting* whileWaiting) {
  return downloader_.Fetch(request, whileWaiting);
}

bool SystemWebOperations::OpenUrl(const std::string& target, std::string* err) {
  return ::OpenUrl(target, err,
                   [listener = openFailed_, target](const std::string& why) {
                     // The handler runs under this lock, so it must not call OnOpenFailed, which
                     // takes the same mutex.
                     std::lock_guard<std::mutex> lock(listener->mutex);
                     if (listener->handler) listener->handler(target, why);
                   });
}

void SystemWebOperations::OnOpenFailed(OpenFailed handler) {
  std::lock_guard<std::mutex> lock(openFailed_->mutex);
  openFailed_->handler = std::move(handler);
}

bool SystemWebOperations::Wait(std::chrono::milliseconds delay, WaitCause) {
  return downloader_.Wait(delay);
}
