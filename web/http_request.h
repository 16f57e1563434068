#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// How a request asks.
enum class HttpMethod { kGet, kPost };

// HTTP basic sign-in: a user and a password.
struct BasicSignIn {
  std::string user;
  std::string password;
};

// One request, as the downloader is asked to make it.
struct HttpRequest {
  std::string url;
  // Where the body goes when the transfer ends well. Empty: the body is kept
  // in memory and handed back in DownloadOutcome::body instead, a refusal's
  // body too (a JSON service says in it why it refused).
  std::string localFile;
  // Extra request headers, sent as given. A name must be an HTTP token and a
  // value may hold no line break or NUL: a request that breaks this is
  // refused before anything is sent, so that no header can smuggle in
  // another. An empty value is sent as an empty header.
  // The headers go along on every redirect, to whatever host it leads: a
  // request that carries a secret in one should not follow redirects.
  std::vector<std::pair<std::string, std::string>> headers;
  // False: a 3xx answer ends the request as DownloadOutcome::kRedirectRefused
  // and its body is dropped, so that no redirect page is read as the answer.
  bool followRedirects = true;
  HttpMethod method = HttpMethod::kGet;
  // What a POST sends, byte for byte; its Content-Type goes among the
  // headers. A GET sends no body.
  std::string postBody;
  // Sent as an Authorization header. libcurl, which builds it, never sends
  // it on to another host a redirect leads to.
  std::optional<BasicSignIn> signIn;
};
