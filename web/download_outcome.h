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
    kBadHeader,       // a request header was refused before anything was sent;
                      // detail names it
    kClientFailed,    // the HTTP client could not be set up; detail says how
    kConnectTimeout,  // no connection within `limit`
    kNoAnswer,        // connected, but no status line within `limit`
    kStalled,         // the body stopped coming for `limit`
    kTooSlow,         // the whole transfer took longer than `limit`
    kTooLarge,        // the body passed `maxBytes`
    kTooManyRedirects,
    // The server answered `status` (3xx) to a request that follows no
    // redirects; detail holds where it pointed (empty when it did not say),
    // and the redirect's body is not handed back.
    kRedirectRefused,
    kRefused,      // the connection was refused
    kUnknownHost,  // the host name could not be resolved
    // The server's certificate could not be verified (an authority that is
    // not trusted, a name that is not the host's, an expired one), or the
    // authority file could not be read; detail holds libcurl's words.
    kCertificate,
    // The proxy `proxy` failed: it could not be found, refused the connection
    // or did not take it within `limit`, or refused the request (then
    // `status` holds its answer). detail holds libcurl's words, if any.
    kProxy,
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
  // An in-memory request's body: the answer's, for kOk and kHttpStatus.
  std::string body;
  // The proxy in use, without user name and password; see ProxyFor.
  std::string proxy;

  bool ok() const { return kind == Kind::kOk; }
};
