#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lookup/page_source.h"
#include "lookup/result_count.h"
#include "textfiles/file_service.h"
#include "web/web_operations.h"

// Makes a fresh folder, changes into it for the life of the object, and
// removes it with all it holds afterwards: the scratch files of the code under
// test land there.
class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  const std::string& path() const { return path_; }
  // Names of the files the folder holds, sorted.
  std::vector<std::string> FileNames() const;

 private:
  std::string path_;
  std::string previous_;
};

// A loopback port on which nothing listens: connections to it are refused.
int ClosedPort();

// A loopback port that silently drops new connections, as a dead network
// does: its listening queue is kept full, so a connect waits out its limit.
class DroppingPort {
 public:
  DroppingPort();
  ~DroppingPort();
  DroppingPort(const DroppingPort&) = delete;
  DroppingPort& operator=(const DroppingPort&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> queued_;
  int port_ = 0;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// Real downloads and waits (unless told to fail), recorded browser hand-offs.
class FakeBrowser : public SystemWebOperations {
 public:
  using SystemWebOperations::SystemWebOperations;
  DownloadOutcome Fetch(const HttpRequest& request, WhileWaiting* whileWaiting) override;
  bool OpenUrl(const std::string& target, std::string* err) override;

  std::vector<std::string> opened;
  std::vector<std::string> downloaded;
  // When set, every download ends so, with no request made: for failures
  // that cannot be staged on loopback, such as a host name that is unknown.
  std::optional<DownloadOutcome> failWith;
};

// Download limits short enough for a test to meet each of them in a second
// or two.
DownloadLimits ShortLimits();

// The lookup on the described result page of `engine`, with an open-file
// table of its own, as a run makes it.
struct PageSourceParts {
  PageSourceParts(std::string engine) : source(std::move(engine), files) {}
  FileService files;
  PageCountSource source;
};
class PageLookup : private PageSourceParts, public ResultCountLookup {
 public:
  PageLookup(std::string engine, WebOperations& web, LookupSettings settings = {})
      : PageSourceParts(std::move(engine)), ResultCountLookup(source, web, settings) {}
  FileService& files() { return PageSourceParts::files; }
};

// `address` with its scheme and host made the stand-in's at `standIn`: a
// preset's path and query are kept as they are.
inline std::string OnStandIn(const std::string& address, const std::string& standIn) {
  return standIn + address.substr(address.find('/', address.find("://") + 3));
}
