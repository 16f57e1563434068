#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// How one download ended, as data: the words a user reads are made from it
// elsewhere, in one place.
struct DownloadOutcome {
  enum class Kind {
    kOk,
    kStopped,         // Abort() was called
    kBadAddress,      // the URL was refused before any connection
    kClientFailed,    // the HTTP client could not be set up; detail says how
    kConnectTimeout,  // no connection within `limit`
    kNoAnswer,        // connected, but no status line within `limit`
    kStalled,         // the body stopped coming for `limit`
    kTooSlow,         // the whole transfer took longer than `limit`
    kTooLarge,        // the body passed `maxBytes`
    kTooManyRedirects,
    kRefused,      // the connection was refused
    kUnknownHost,  // the host name could not be resolved
    kHttpStatus,   // the server answered `status` (400 or more)
    kWriteFailed,  // the local file `detail` could not be written
    kOther,        // anything else; detail holds libcurl's words
  };
  Kind kind = Kind::kOk;
  long status = 0;  // the last HTTP status, 0 when none arrived
  // What the server's Retry-After header asked for, when it sent one.
  std::optional<std::chrono::seconds> retryAfter;
  std::chrono::milliseconds limit{0};  // the time limit that was hit
  std::int64_t maxBytes = 0;           // kTooLarge: the size limit
  std::string detail;
  std::string finalUrl;  // where the redirects ended
  // The body of a request made to be answered in memory.
  std::string body;

  bool ok() const { return kind == Kind::kOk; }
};
