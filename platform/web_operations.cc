/*
 * Puts the free functions for downloading and opening behind the WebOperations interface, through
 * one shared object.
 */
#include "platform/web_operations.h"

#include "platform/download.h"
#include "platform/open_url.h"

namespace {

class Real : public WebOperations {
 public:
  bool DownloadUrlToFile(const std::string& url, const std::string& localFile,
                         std::string* err) override {
    // Without the leading :: the name would find this member, which would call itself.
    return ::DownloadUrlToFile(url, localFile, err);
  }
  bool OpenUrl(const std::string& target, std::int16_t showCommand,
               std::int32_t ownerWindow, std::string* err) override {
    return ::OpenUrl(target, showCommand, ownerWindow, err);
  }
};

}  // namespace

WebOperations& RealWebOperations() {
  static Real real;
  return real;
}
