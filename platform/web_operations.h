#pragma once

#include <cstdint>
#include <string>

// The two operations that leave the machine, behind one seam so that the
// lookup can be pointed at something else (a test server, a fake browser, a
// downloader that keeps the window painting).
class WebOperations {
 public:
  virtual ~WebOperations() = default;
  // See DownloadUrlToFile in download.h.
  virtual bool DownloadUrlToFile(const std::string& url, const std::string& localFile,
                                 std::string* err) = 0;
  // See OpenUrl in open_url.h.
  virtual bool OpenUrl(const std::string& target, std::int16_t showCommand,
                       std::int32_t ownerWindow, std::string* err) = 0;
};

// The real operations: the process's downloader and xdg-open.
WebOperations& RealWebOperations();
