#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The name Downloader::Start gives a request made beside others.
using TransferTicket = std::uint64_t;

// A time a caller waits for; kNoDeadline: none.
using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// A request that has ended, and how.
struct EndedTransfer {
  TransferTicket ticket = 0;  // 0: there was nothing in flight to end
  DownloadOutcome outcome;
};

// Fetches HTTP(S) URLs, into local files or memory, on the calling thread.
// All transfers run on one libcurl multi handle, whose pool keeps
// connections alive from one request to the next: consecutive downloads from
// the same host reuse a connection, and so do requests made side by side.
// Abort() may be called from any thread; everything else from one.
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

  // Several requests in flight at once, still all on this thread: Start
  // hands `request` over and names it at once (nothing is sent until Next
  // runs); Next drives every request in flight until one has ended and hands
  // that one back, each request once, as Fetch would have ended it; Cancel
  // drops a request, whose end is then never handed back. Next hands back
  // ticket 0 when `until` comes before any request ends, and at once when
  // nothing is in flight and there is no `until`; with nothing in flight it
  // waits for `until`, or less when Abort() is called. Abort() ends every
  // request in flight.
  TransferTicket Start(const HttpRequest& request);
  EndedTransfer Next(WhileWaiting* whileWaiting = nullptr, Deadline until = kNoDeadline);
  void Cancel(TransferTicket ticket);
  // Requests started and not yet handed back or cancelled.
  std::size_t InFlight() const { return running_.size() + ended_.size(); }

  // Waits `delay`, or less when Abort() is called meanwhile; false then.
  bool Wait(std::chrono::milliseconds delay);

  // Makes the downloads or wait in progress, and every later one, end at
  // once until ClearAbort() is called.
  void Abort();
  void ClearAbort() { aborted_ = false; }

  // New connections opened by the last transfer to end (0 when it reused
  // one), and by all of them so far.
  long LastNewConnections() const { return lastNewConnections_; }
  long ConnectionsOpened() const { return connectionsOpened_; }

 private:
  struct Transfer;
  struct Handle;
  static std::size_t OnData(char* data, std::size_t size, std::size_t n, void* transfer);
  static int OnProgress(void* self, std::int64_t, std::int64_t, std::int64_t,
                        std::int64_t);
  // Sets `transfer` up for `request` and adds it to the multi handle; the
  // outcome of a request that cannot even be sent otherwise.
  std::optional<DownloadOutcome> Begin(Transfer& transfer, const HttpRequest& request);
  // The outcome of a transfer libcurl ended with `code` (a CURLcode), which
  // leaves the multi handle and is kept for a later request.
  DownloadOutcome Finish(Transfer& transfer, int code);
  // Ends the running transfer at `index` with `code` into ended_.
  void EndRunning(std::size_t index, int code);
  // Drives the transfers until `wanted` (any, for 0) has ended, and hands it
  // back; see Next for `until`.
  EndedTransfer Drive(TransferTicket wanted, WhileWaiting* whileWaiting,
                      Deadline until = kNoDeadline);
  // The multi handle (a CURLM*), made on first use; null when libcurl cannot
  // make it.
  void* Multi();

  DownloadLimits limits_;
  std::unique_ptr<Handle> handle_;
  static constexpr std::size_t kKeptBufferBytes = 1 << 20;
  TransferTicket lastTicket_ = 0;
  std::vector<std::unique_ptr<Transfer>> running_;  // on the multi handle
  std::vector<std::unique_ptr<Transfer>> idle_;     // kept for their handles
  std::deque<EndedTransfer> ended_;                 // not handed back yet
  std::atomic<bool> aborted_{false};
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  long lastNewConnections_ = 0;
  long connectionsOpened_ = 0;
};
