#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/stand_in_server.h"

namespace httplib {
class Server;
}

// How the stand-in JSON service answers the search for one name: a status,
// headers and a body, after an optional delay, or no answer at all.
struct JsonAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Retry-After
  std::chrono::milliseconds delay{0};  // waited on top of the service's delay
  bool stall = false;                  // accepts the request and never answers

  // {"search_information":{"total_results":N}}
  static JsonAnswer Count(long long count);
  // The same with the count as a JSON string, e.g. "1,234".
  static JsonAnswer CountText(const std::string& text);
  // Search information without a total_results member.
  static JsonAnswer NoCount();
  // {"error":"<message>"}, with `status`.
  static JsonAnswer Error(const std::string& message, int status = 200);
  // `status` with an error body and these headers, e.g. 429 with Retry-After.
  static JsonAnswer Status(int status,
                           std::vector<std::pair<std::string, std::string>> headers = {});
  // An HTML page with status 200.
  static JsonAnswer NotJson();
  static JsonAnswer Stall();
};

// A JSON search-count service of our own on loopback, over plain HTTP or TLS.
// It answers GET on any path from the `q` query value (percent-decoded, outer
// quotes stripped): names it was told nothing about get Count with
// StandInEngine::DefaultCount. It records every request, can insist on a key,
// and keeps the most requests it had in hand at once. GET /account.json is
// its account, answered apart (see SetAccount).
class StandInJsonService {
 public:
  // kBasic: HTTP basic sign-in with the user `field` and the key as password.
  enum class KeyIn { kQuery, kHeader, kBasic };

  // Plain HTTP on 127.0.0.1, any free port.
  StandInJsonService();
  // Plain HTTP on `host`, another address of this computer's (127.0.0.2, say),
  // any free port: a second service with a host of its own.
  explicit StandInJsonService(std::string host);
  // TLS on 127.0.0.1 with this certificate and key (PEM files).
  StandInJsonService(const std::string& certFile, const std::string& keyFile);
  StandInJsonService(const StandInJsonService&) = delete;
  StandInJsonService& operator=(const StandInJsonService&) = delete;

  // "http://HOST:PORT" or "https://..."
  std::string Address() const { return server_.Address(); }
  int port() const { return server_.port(); }

  void Answer(const std::string& name, JsonAnswer answer);
  // Answers the searches for `name` in turn with `answers`; the last one
  // stays for every later search.
  void AnswerInTurn(const std::string& name, std::vector<JsonAnswer> answers);
  // Every answer waits this long first.
  void SetDelay(std::chrono::milliseconds delay);
  // From now on a request without `key` in the query parameter or header
  // `field` gets 401 with {"error":"Invalid API key."}.
  void RequireKey(const std::string& key, KeyIn where, const std::string& field);
  // Answers GET /account.json with `body` from now on (and with 404 until
  // then), after the same key check as a search. Those requests are kept
  // apart from the searches: see AccountRequests.
  void SetAccount(std::string body);
  // Answers GET /account.json with the status and body of `answer` from now
  // on (an error status, say).
  void SetAccountAnswer(JsonAnswer answer);
  int AccountRequests() const;
  // {"total_searches_left":LEFT,"account_rate_limit_per_hour":PER_HOUR}
  static std::string AccountBody(long long left, long long perHour);

  struct Request {
    std::string name;    // the q value, decoded, without its quotes
    std::string target;  // the path and query as they arrived
    std::chrono::steady_clock::time_point at;  // when it arrived
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of header `field` (any case), or empty.
    std::string Header(const std::string& field) const;
    bool HasHeader(const std::string& field) const;
  };
  std::vector<Request> Requests() const;
  // The most requests being answered at one time so far.
  int MostInFlight() const;
  // Told of each request as it is recorded, before it is answered, one at a
  // time and in the order recorded; `account` for a question to the
  // account. What it writes is there before the asker has its answer.
  using Heard = std::function<void(const Request& request, bool account)>;
  void OnRequest(Heard heard);

  static std::string CountBody(const std::string& jsonValue);

 private:
  explicit StandInJsonService(StandInServer::Options options);
  void Route(httplib::Server& http);

  Heard heard_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<JsonAnswer>> answers_;
  std::chrono::milliseconds delay_{0};
  std::string key_;
  KeyIn keyIn_ = KeyIn::kQuery;
  std::string keyField_;
  std::vector<Request> requests_;
  std::optional<JsonAnswer> account_;
  int accountRequests_ = 0;
  int inFlight_ = 0;
  int mostInFlight_ = 0;
  StandInServer server_;  // last: see StandInServer
};
