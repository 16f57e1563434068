#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "web/download_outcome.h"
#include "web/http_request.h"

// Bounds that keep a dead, stalled or hostile server from hanging the program
// or filling the disk.
struct DownloadLimits {
  std::chrono::milliseconds connectTimeout{10'000};
  // A transfer slower than stallBytesPerSecond for stallTime is abandoned.
  std::chrono::seconds stallTime{15};
  long stallBytesPerSecond = 64;
  std::chrono::milliseconds totalTimeout{60'000};
  long maxRedirects = 5;
  std::int64_t maxBytes = 16 * 1024 * 1024;
  // A file of PEM certificate authorities to trust besides the system's
  // (libcurl keeps reading the system's folder of them); empty: only the
  // system's. Certificates are always verified: there is no way to turn that
  // off, since a search answer from anyone on the path is worth nothing.
  std::string caFile;
};

// libcurl's process-wide set-up for the life of the object. Made first thing
// in main, before any thread: the set-up is not safe to race with. (Where no
// one makes one, as in tests, libcurl sets itself up on first use.)
class HttpClientSetup {
 public:
  HttpClientSetup();
  ~HttpClientSetup();
  HttpClientSetup(const HttpClientSetup&) = delete;
  HttpClientSetup& operator=(const HttpClientSetup&) = delete;
};

// Work the downloading thread does while a transfer waits on the network,
// such as giving a window's events their turn.
class WhileWaiting {
 public:
  virtual ~WhileWaiting() = default;
  // When the work is next due.
  virtual std::chrono::steady_clock::time_point Due() const = 0;
  // Does it. It may call Abort().
  virtual void Run() = 0;
};

// Fetches HTTP(S) URLs, into local files or memory, over one libcurl easy
// handle, so that consecutive downloads from the same host reuse one
// connection. One download at a time, on the calling thread; Abort() may be
// called from any thread.
class Downloader {
 public:
  explicit Downloader(DownloadLimits limits = {});
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Makes `request`. Ok only for a complete transfer with an HTTP status
  // below 400 (and, when redirects are not followed, below 300); then the
  // request's file, or the outcome's body, holds exactly the body. When the
  // transfer fails, the file is left as it was; when writing it fails, it is
  // removed. The outcome says why.
  // While the transfer waits, `whileWaiting` (if given) is run whenever it
  // is due, on this thread.
  DownloadOutcome Fetch(const HttpRequest& request, WhileWaiting* whileWaiting = nullptr);

  // Fetch of `url` into `localFile`, following redirects.
  DownloadOutcome Download(const std::string& url, const std::string& localFile,
                           WhileWaiting* whileWaiting = nullptr);

  // Waits `delay`, or less when Abort() is called meanwhile; false then.
  bool Wait(std::chrono::milliseconds delay);

  // Makes the download or wait in progress, and every later one, end at once
  // until ClearAbort() is called.
  void Abort();
  void ClearAbort() { aborted_ = false; }

  // New connections opened by the last download (0 when it reused one).
  long LastNewConnections() const { return lastNewConnections_; }

 private:
  struct Transfer;
  static std::size_t OnData(char* data, std::size_t size, std::size_t n, void* transfer);
  int Perform(WhileWaiting* whileWaiting);  // a CURLcode
  static int OnProgress(void* self, std::int64_t, std::int64_t, std::int64_t,
                        std::int64_t);

  DownloadLimits limits_;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  static constexpr std::size_t kKeptBufferBytes = 1 << 20;
  std::string body_;  // the page being downloaded
  std::atomic<bool> aborted_{false};
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  long lastNewConnections_ = 0;
};
