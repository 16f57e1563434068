#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lookup/json_source_settings.h"
#include "tests/stand_in_server.h"

namespace httplib {
class Server;
}

// A search service on loopback shaped like DataForSEO's live SERP endpoint.
// It answers POST on any path, once signed in with HTTP basic as the login
// and password it was made with (401 otherwise). The body is a JSON array of
// one task whose "keyword" string is the search, or a form whose "keyword"
// field is; either way the keyword is then decoded as the service documents
// (each %XX sequence becomes its byte, each '+' a blank). The answer is a
// task list whose first task's first result holds se_results_count:
// StandInEngine::DefaultCount of the keyword without its outer quotes,
// unless the keyword was told to answer otherwise. GET /v3/appendix/user_data
// is the account, signed in the same way: its first task's first result
// holds money.balance (see SetBalance).
class StandInTaskService {
 public:
  using Clock = std::chrono::steady_clock;

  StandInTaskService(std::string login, std::string password);
  StandInTaskService(const StandInTaskService&) = delete;
  StandInTaskService& operator=(const StandInTaskService&) = delete;

  std::string Address() const { return server_.Address(); }  // "http://127.0.0.1:PORT"

  // The search for `name` answers with a task whose status_code is `code`
  // (not 20000) and whose status_message is `message`, and no result.
  void AnswerTaskError(const std::string& name, int code, const std::string& message);
  // Every answer waits this long first.
  void SetDelay(std::chrono::milliseconds delay);
  // The account's balance in US dollars, as user_data gives it.
  void SetBalance(double balance);
  int UserDataRequests() const;

  struct Task {
    std::string keyword;  // as decoded from the body; empty when unreadable
    std::string target;   // the path and query as they arrived
    std::string contentType;
    std::string body;  // the request's body as it arrived
    bool signedIn = false;
    Clock::time_point at;  // when it arrived
    std::vector<std::pair<std::string, std::string>> headers;
  };
  std::vector<Task> Tasks() const;

  // A count answer for `keyword`, in the service's shape.
  static std::string CountBody(const std::string& keyword, long long count);

 private:
  void Route(httplib::Server& http);

  std::string login_;
  std::string password_;
  mutable std::mutex mutex_;
  std::chrono::milliseconds delay_{0};
  double balance_ = 0;
  int userDataRequests_ = 0;
  std::map<std::string, std::pair<int, std::string>> taskErrors_;
  std::vector<Task> tasks_;
  StandInServer server_;  // last: see StandInServer
};

// The live SERP endpoint's form, as a count source asks it, pointed at the
// stand-in at `address`: a JSON array of one task in a POST, basic sign-in
// as `login`, and the name's '%' and '+' sent encoded, since the service
// decodes them.
JsonSourceSettings LiveTaskForm(const std::string& address, const std::string& login);
