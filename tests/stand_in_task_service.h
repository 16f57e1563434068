#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lookup/json_source_settings.h"
#include "tests/stand_in_server.h"

namespace httplib {
class Server;
struct Request;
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
  int port() const { return server_.port(); }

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

  // The standard queue, under /v3/serp/google/organic/: task_post takes a
  // JSON array of tasks, each with a "keyword" and a "tag", and answers one
  // entry a task, in order, with its id (status 20100 "Task Created."), or
  // beyond the 100th with 40006. tasks_ready lists (at most 1,000 of) the
  // tasks finished and not fetched yet, each with its id and tag.
  // task_get/regular/{id} answers as the live endpoint does (with
  // AnswerTaskError's status for its keyword), 40602 "Task In Queue." before
  // the task is finished, and 40401 "Task Not Found." for an id it does not
  // hold. All signed in as the live endpoint is.
  struct Posted {
    std::string keyword;  // decoded
    std::string tag;
    std::string id;
  };
  // Hears each task taken, before the post is answered.
  void OnPosted(std::function<void(const Posted&)> heard);
  // Every task taken, in the order posted.
  std::vector<Posted> PostedTasks() const;
  int PostRequests() const;
  int ReadyRequests() const;
  int GetRequests() const;
  // When each ready list was asked for.
  std::vector<Clock::time_point> ReadyTimes() const;
  // A task is finished this long after it was posted (0: at once).
  void SetReadyAfter(std::chrono::milliseconds after);
  // No task is finished until this is called with true.
  void HoldReady(bool hold);
  // A post of `name` answers that task with `code` and `message`, and takes it not.
  void RefuseTask(const std::string& name, int code, const std::string& message);
  // The next post is taken, and its connection then dropped with no answer.
  void DropNextPostAnswer();
  // Every post is refused with HTTP `status`, and `code` and `message` in
  // the envelope (40200 "Payment Required.", 40210 "Insufficient funds.").
  void RefusePosts(int status, int code, const std::string& message);
  // The next `times` gets of `name` answer HTTP 500 with an HTML page.
  void FailGets(const std::string& name, int times);
  // The task of `name` is forgotten: listed no more, and its get answers
  // 40401.
  void ForgetTask(const std::string& name);
  // Every task is forgotten, and the counts of requests start again.
  void Clear();
  // Every task is listed as ready again, as if none had been fetched.
  void Unfetch();

 private:
  void Route(httplib::Server& http);
  void RouteQueue(httplib::Server& http);
  bool SignedIn(const httplib::Request& req) const;
  struct QueuedTask {
    Posted posted;
    Clock::time_point at;
    bool fetched = false;
  };
  std::vector<QueuedTask> queue_;
  std::map<std::string, std::size_t> byId_;  // places in queue_
  std::chrono::milliseconds readyAfter_{0};
  bool holdReady_ = false;
  int postRequests_ = 0;
  int readyRequests_ = 0;
  int getRequests_ = 0;
  std::vector<Clock::time_point> readyTimes_;
  std::map<std::string, std::pair<int, std::string>> postRefusals_;
  bool dropNextPost_ = false;
  int refusePostsStatus_ = 0;
  std::pair<int, std::string> refusePosts_;
  std::map<std::string, int> failGets_;
  std::function<void(const Posted&)> onPosted_;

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
