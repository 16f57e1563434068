#include "web/web_operations.h"

#include "web/open_url.h"

DownloadOutcome SystemWebOperations::Fetch(const HttpRequest& request,
                                           WhileWaiting* whileWaiting) {
  return downloader_.Download(request.url, request.localFile, whileWaiting);
}

bool SystemWebOperations::OpenUrl(const std::string& target, std::int16_t showCommand,
                                  std::int32_t ownerWindow, std::string* err) {
  return ::OpenUrl(target, showCommand, ownerWindow, err);
}

bool SystemWebOperations::Wait(std::chrono::milliseconds delay) {
  return downloader_.Wait(delay);
}
