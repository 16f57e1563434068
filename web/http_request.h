#pragma once

#include <string>
#include <utility>
#include <vector>

// One HTTP GET as a caller wants it made.
struct HttpRequest {
  std::string url;
  // Where the body goes when the transfer ends well; empty: the body is
  // kept in memory and handed back in DownloadOutcome::body.
  std::string localFile;
  std::vector<std::pair<std::string, std::string>> headers;
  bool followRedirects = true;
};
