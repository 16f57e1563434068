/*
 * Answers HTTP requests the way a search-count service would, with a live endpoint that counts at
 * once and a queue where tasks are posted, listed as ready and then fetched by id. Route installs
 * the handlers, which run on the server's threads while a test calls the setters and readers from
 * its own, so both sides meet in state guarded by mutex_. A queued task passes from task_post into
 * queue_, shows in tasks_ready once old enough, and leaves that list when task_get marks it
 * fetched. Names given to the setters are matched against the decoded keyword without its outer
 * quotes.
 */
#include "tests/stand_in_task_service.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/stand_in_engine.h"

namespace {

using nlohmann::json;

// The value of one hex digit in either case, or -1 for another character, which ServiceDecoded
// uses to tell a real %XX from a stray '%'.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The service's own decoding of a keyword: %XX is a byte, '+' a blank, and
// a '%' that starts no such sequence stays.
std::string ServiceDecoded(const std::string& keyword) {
  std::string out;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    // Decodes in one pass, so a byte that comes out of %XX is not looked at again: "a%2Bb+c" gives
    // "a+b c", the decoded '+' staying a plus. The size check keeps both digits inside the string,
    // so "100%" and "5%4" come through unchanged.
    if (keyword[i] == '+') {
      out += ' ';
    } else if (keyword[i] == '%' && i + 2 < keyword.size() &&
               HexValue(keyword[i + 1]) >= 0 && HexValue(keyword[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(keyword[i + 1]) * 16 + HexValue(keyword[i + 2]));
      // Steps over the two digits; the loop's own increment steps over the '%'.
      i += 2;
    } else {
      out += keyword[i];
    }
  }
  return out;
}

// The keyword of the one task in a JSON body, or of a form; empty when the
// body holds none.
std::string KeywordOf(const httplib::Request& req) {
  // httplib has already undone the form's own encoding by the time the field is read, so the
  // ServiceDecoded that callers apply is a second decoding. A form without the field gives an
  // empty string.
  if (req.get_header_value("Content-Type")
          .starts_with("application/x-www-form-urlencoded"))
    return req.get_param_value("keyword");
  // With exceptions off, a body that is not JSON parses to a discarded value, which is no array
  // and so ends in the empty keyword below.
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_array() || body.size() != 1 || !body[0].is_object()) return {};
  const auto keyword = body[0].find("keyword");
  if (keyword == body[0].end() || !keyword->is_string()) return {};
  return keyword->get<std::string>();
}

// Takes off one pair of outer quotes, so a quoted and an unquoted search share one name in the
// maps. The size check keeps a lone quote, which is both first and last character, as it is.
std::string WithoutQuotes(const std::string& keyword) {
  if (keyword.size() >= 2 && keyword.front() == '"' && keyword.back() == '"')
    return keyword.substr(1, keyword.size() - 2);
  return keyword;
}

// Wraps one task in the outer answer. The outer status is 20000 even when the task failed; the
// failure shows in the task's own status_code and in tasks_error, which is 1 for a code such as
// 40401. The task must have a status_code, since it is read without a check.
std::string Envelope(const json& task) {
  return json{{"version", "0.1"},
              {"status_code", 20000},
              {"status_message", "Ok."},
              {"tasks_count", 1},
              {"tasks_error", task["status_code"] == 20000 ? 0 : 1},
              {"tasks", json::array({task})}}
      .dump();
}

// A handler waiting out the delay keeps its thread, as does a kept-alive connection between
// requests, so this bounds how many of them can be open before others have to queue.
constexpr std::size_t kServerThreads = 80;

// The service's answer to a request not signed in as its login.
std::string RefusalBody() {
  return json{{"status_code", 40100},
              {"status_message",
               "You are not authorized to access this resource. Authentication failed."}}
      .dump();
}

// The refusal is both an HTTP 401 and a body with its own code at the top level and no tasks list.
void RefuseSignIn(httplib::Response& res) {
  res.status = 401;
  res.set_content(RefusalBody(), "application/json");
}

}  // namespace

// The inner json::array makes result a list of one object, so the count sits at
// /tasks/0/result/0/se_results_count, where LiveTaskForm points.
std::string StandInTaskService::CountBody(const std::string& keyword, long long count) {
  return Envelope({{"status_code", 20000},
                   {"status_message", "Ok."},
                   {"result", json::array({{{"keyword", keyword},
                                            {"se_domain", "google.com"},
                                            {"se_results_count", count}}})}});
}

// server_ begins answering inside its own constructor, and the handlers use this object's other
// members. They are ready by then only because server_ is declared last; a member added after it
// could be used by a handler before it exists.
StandInTaskService::StandInTaskService(std::string login, std::string password)
    : login_(std::move(login)),
      password_(std::move(password)),
      server_("stand-in task service", {.threads = kServerThreads},
              [this](httplib::Server& http) { Route(http); }) {}

// Compares the whole header value with the one httplib would send for the login and password. Both
// are left unchanged after construction, so this needs no lock and is called before taking one.
bool StandInTaskService::SignedIn(const httplib::Request& req) const {
  return req.get_header_value("Authorization") ==
         httplib::make_basic_authentication_header(login_, password_).second;
}

// The three queue handlers check the sign-in before they count, so a 401 here does not show in
// PostRequests, ReadyRequests or GetRequests.
void StandInTaskService::RouteQueue(httplib::Server& http) {
  const std::string serp = "/v3/serp/google/organic/";
  http.Post(serp + "task_post", [this](const httplib::Request& req,
                                       httplib::Response& res) {
    if (!SignedIn(req)) return RefuseSignIn(res);
    // Parsed before the lock is taken; a body that is not JSON becomes a discarded value and is
    // answered as Invalid Field below.
    const json body = json::parse(req.body, nullptr, false);
    std::lock_guard<std::mutex> lock(mutex_);
    ++postRequests_;
    // Zero means posts are not refused. A refused post is counted but queues nothing, and it
    // leaves a pending DropNextPostAnswer for a later post.
    if (refusePostsStatus_ != 0) {
      res.status = refusePostsStatus_;
      res.set_content(json{{"version", "0.1"},
                           {"status_code", refusePosts_.first},
                           {"status_message", refusePosts_.second},
                           {"tasks_count", 0},
                           {"tasks_error", 0},
                           {"tasks", json::array()}}
                          .dump(),
                      "application/json");
      return;
    }
    if (!body.is_array()) {
      res.set_content(json{{"status_code", 40501}, {"status_message", "Invalid Field."}}.dump(),
                      "application/json");
      return;
    }
    json tasks = json::array();
    int errors = 0;
    // Entries are judged one by one, so a post can be partly taken: the answer keeps one entry for
    // each task in the order sent, and errors counts the refused ones.
    for (std::size_t i = 0; i < body.size(); ++i) {
      const json& task = body[i];
      const std::string raw = task.is_object() && task.contains("keyword") &&
                                      task["keyword"].is_string()
                                  ? task["keyword"].get<std::string>()
                                  : std::string();
      const std::string tag = task.is_object() && task.contains("tag") && task["tag"].is_string()
                                  ? task["tag"].get<std::string>()
                                  : std::string();
      const std::string keyword = ServiceDecoded(raw);
      json data = {{"api", "serp"}, {"function", "task_post"}, {"se", "google"},
                   {"se_type", "organic"}, {"keyword", keyword}, {"tag", tag}};
      const auto refusal = postRefusals_.find(WithoutQuotes(keyword));
      // Places 0 to 99 may be taken, so the 101st entry is the first over the limit. The same
      // order of tests picks code and message below: refusal is read only when the first two tests
      // fail, and then it is known to point at an entry.
      if (i >= 100 || raw.empty() || refusal != postRefusals_.end()) {
        ++errors;
        const int code = i >= 100 ? 40006 : raw.empty() ? 40501 : refusal->second.first;
        const std::string message =
            i >= 100   ? "You can set only one hundred tasks at a time."
            : raw.empty() ? "Invalid Field: 'keyword'."
                          : refusal->second.second;
        // This id is not entered in byId_, so a get for it answers 40401.
        tasks.push_back({{"id", "error-" + std::to_string(queue_.size() + i)},
                         {"status_code", code},
                         {"status_message", message},
                         {"cost", 0},
                         {"data", data},
                         {"result", nullptr}});
        continue;
      }
      char id[64];
      std::snprintf(id, sizeof id, "12141900-1535-0139-0000-%012zu", queue_.size() + 1);
      // Stored before the push, when the queue's size is the place the new task is about to take:
      // the first task has place 0 and an id ending in 1.
      byId_[id] = queue_.size();
      queue_.push_back({{keyword, tag, id}, Clock::now(), false});
      // Called with mutex_ held, so the listener must not call back into a method of this service
      // that locks it, such as PostedTasks: the mutex is not recursive and the thread would wait
      // for itself.
      if (onPosted_) onPosted_(queue_.back().posted);
      tasks.push_back({{"id", id},
                       {"status_code", 20100},
                       {"status_message", "Task Created."},
                       {"cost", 0.0006},
                       {"result_count", 0},
                       {"data", data},
                       {"result", nullptr}});
    }
    const std::string answer = json{{"version", "0.1"},
                                    {"status_code", 20000},
                                    {"status_message", "Ok."},
                                    {"tasks_count", tasks.size()},
                                    {"tasks_error", errors},
                                    {"tasks", tasks}}
                                   .dump();
    // Checked after the tasks are in queue_, so the client sees a failed post whose tasks exist
    // all the same. The flag is cleared at once, and a repeated post gets a whole answer.
    if (dropNextPost_) {
      // Taken, and then the answer is cut off after its first bytes.
      dropNextPost_ = false;
      // The length announced is that of the full answer, but the provider writes 10 bytes and
      // returns false, which makes httplib give up the connection. The lambda holds its own copy
      // of the answer because it runs after this handler has returned.
      res.set_content_provider(
          answer.size(), "application/json",
          [answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0) sink.write(answer.data(), 10);
            return false;
          });
      return;
    }
    res.set_content(answer, "application/json");
  });
  http.Get(serp + "tasks_ready", [this](const httplib::Request& req,
                                        httplib::Response& res) {
    if (!SignedIn(req)) return RefuseSignIn(res);
    std::unique_lock<std::mutex> lock(mutex_);
    ++readyRequests_;
    // Noted before the delay, so ReadyTimes gives when the list was asked for, not when it was
    // answered.
    readyTimes_.push_back(Clock::now());
    if (delay_.count() > 0) {
      // The delay is copied and the lock released for the wait; held, it would block the other
      // handlers and the test's own calls for that long. When the server is stopping the handler
      // gives up without filling in an answer.
      const auto delay = delay_;
      lock.unlock();
      if (server_.WaitForStop(delay)) return;
      lock.lock();
    }
    json ready = json::array();
    // Read after the wait, so a task that finishes during the delay is still listed.
    const Clock::time_point now = Clock::now();
    for (const QueuedTask& task : queue_) {
      if (ready.size() == 1000) break;
      // Listing does not mark a task: it comes back in each list until task_get fetches it.
      if (task.fetched || holdReady_ || now - task.at < readyAfter_) continue;
      ready.push_back({{"id", task.posted.id},
                       {"se", "google"},
                       {"se_type", "organic"},
                       {"date_posted", "2026-12-14 19:35:00 +00:00"},
                       {"tag", task.posted.tag},
                       {"endpoint_regular",
                        "/v3/serp/google/organic/task_get/regular/" + task.posted.id}});
    }
    res.set_content(Envelope({{"id", "12141900-ready"},
                              {"status_code", 20000},
                              {"status_message", "Ok."},
                              {"result_count", ready.size()},
                              {"result", ready}}),
                    "application/json");
  });
  http.Get(serp + R"(task_get/regular/([^/]+))", [this](const httplib::Request& req,
                                                        httplib::Response& res) {
    if (!SignedIn(req)) return RefuseSignIn(res);
    const std::string id = req.matches[1];
    std::unique_lock<std::mutex> lock(mutex_);
    ++getRequests_;
    if (delay_.count() > 0) {
      const auto delay = delay_;
      lock.unlock();
      if (server_.WaitForStop(delay)) return;
      lock.lock();
    }
    // Looked up after the wait, since the queue may have been changed while the lock was free. The
    // pointer goes into queue_ and holds only while the lock does.
    QueuedTask* found = nullptr;
    if (const auto at = byId_.find(id); at != byId_.end()) found = &queue_[at->second];
    if (!found) {
      res.set_content(Envelope({{"id", id},
                                {"status_code", 40401},
                                {"status_message", "Task Not Found."},
                                {"result", nullptr}}),
                      "application/json");
      return;
    }
    const std::string name = WithoutQuotes(found->posted.keyword);
    // Tested before readiness, so a get of an unfinished task uses up a failure too. With
    // FailGets(name, 2) the first two gets answer 500 and the third goes on; the task is not
    // marked fetched by the failures.
    if (auto fail = failGets_.find(name); fail != failGets_.end() && fail->second > 0) {
      --fail->second;
      res.status = 500;
      res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
      return;
    }
    if (holdReady_ || Clock::now() - found->at < readyAfter_) {
      res.set_content(Envelope({{"id", id},
                                {"status_code", 40602},
                                {"status_message", "Task In Queue."},
                                {"result", nullptr}}),
                      "application/json");
      return;
    }
    // Set for an error answer as well as for a count, so either takes the task off the ready list.
    // The flag is not tested here, and a second get of the same id is answered again.
    found->fetched = true;
    if (const auto error = taskErrors_.find(name); error != taskErrors_.end()) {
      res.set_content(Envelope({{"id", id},
                                {"status_code", error->second.first},
                                {"status_message", error->second.second},
                                {"data", {{"keyword", found->posted.keyword}, {"tag", found->posted.tag}}},
                                {"result", nullptr}}),
                      "application/json");
      return;
    }
    // The answer repeats the keyword with its quotes, while the count is worked out from the name
    // without them.
    res.set_content(CountBody(found->posted.keyword, StandInEngine::DefaultCount(name)),
                    "application/json");
  });
}

// RouteQueue must come first: httplib takes the first pattern that matches, and the ".*" POST
// below would otherwise swallow task_post.
void StandInTaskService::Route(httplib::Server& http) {
  RouteQueue(http);
  http.Get("/v3/appendix/user_data", [this](const httplib::Request& req,
                                             httplib::Response& res) {
    const bool signedIn = SignedIn(req);
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the sign-in is judged, so UserDataRequests includes refused requests, unlike
    // the queue's counts.
    ++userDataRequests_;
    if (!signedIn) return RefuseSignIn(res);
    // The documented shape: the login, its limits and rates, and its money.
    res.set_content(
        Envelope({{"status_code", 20000},
                  {"status_message", "Ok."},
                  {"result",
                   json::array({{{"login", login_},
                                 {"timezone", "UTC"},
                                 {"rates", {{"limits", {{"day", {{"serp", 100000}}}}}}},
                                 {"money",
                                  {{"total", 500.0},
                                   {"balance", balance_},
                                   {"limits", {{"day", {{"serp", 100000}}}}}}}}})}}),
        "application/json");
  });
  // Takes the POSTs that task_post does not match, whatever their path, and records them all,
  // refused ones included, for Tasks.
  http.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Task task;
    task.target = req.target;
    task.contentType = req.get_header_value("Content-Type");
    task.body = req.body;
    task.at = Clock::now();
    task.headers = {req.headers.begin(), req.headers.end()};
    task.signedIn = SignedIn(req);
    // The raw keyword is kept beside the decoded one because an empty raw keyword is what marks an
    // unreadable body.
    const std::string raw = KeywordOf(req);
    task.keyword = ServiceDecoded(raw);
    std::string body;
    int status = 200;
    std::chrono::milliseconds delay;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto error = taskErrors_.find(WithoutQuotes(task.keyword));
      // The sign-in is judged first, then a missing keyword, then an error set for the name. Only
      // the first changes the HTTP status; the others are 200 with the error in the task.
      if (!task.signedIn) {
        status = 401;
        body = RefusalBody();
      } else if (raw.empty()) {
        body = Envelope({{"status_code", 40503},
                         {"status_message", "Invalid Field: 'keyword'."},
                         {"result", nullptr}});
      } else if (error != taskErrors_.end()) {
        body = Envelope({{"status_code", error->second.first},
                         {"status_message", error->second.second},
                         {"result", nullptr}});
      } else {
        body = CountBody(task.keyword,
                         StandInEngine::DefaultCount(WithoutQuotes(task.keyword)));
      }
      delay = delay_;
      // Recorded before the wait, so a test can see the request while its answer is held back. The
      // move comes last because the branches above still read the task.
      tasks_.push_back(std::move(task));
    }
    if (delay.count() > 0 && server_.WaitForStop(delay)) return;
    res.status = status;
    res.set_content(body, "application/json");
  });
}

// Stays in force until replaced, for the live endpoint and for task_get. task_post does not look
// here: the task is queued as usual and fails when fetched.
void StandInTaskService::AnswerTaskError(const std::string& name, int code,
                                         const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  taskErrors_[name] = {code, message};
}

void StandInTaskService::SetBalance(double balance) {
  std::lock_guard<std::mutex> lock(mutex_);
  balance_ = balance;
}

int StandInTaskService::UserDataRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userDataRequests_;
}

// Read by the live endpoint, tasks_ready and task_get as each request comes in, so a wait already
// begun keeps its old length.
void StandInTaskService::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = delay;
}

// Returns a copy made under the lock, so the caller can go through it while handlers add more.
std::vector<StandInTaskService::Posted> StandInTaskService::PostedTasks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Posted> posted;
  for (const QueuedTask& task : queue_) posted.push_back(task.posted);
  return posted;
}

int StandInTaskService::PostRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return postRequests_;
}

int StandInTaskService::ReadyRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readyRequests_;
}

int StandInTaskService::GetRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return getRequests_;
}

std::vector<StandInTaskService::Clock::time_point> StandInTaskService::ReadyTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readyTimes_;
}

// Compared with each task's age at the time of asking, so a change also applies to tasks already
// posted.
void StandInTaskService::SetReadyAfter(std::chrono::milliseconds after) {
  std::lock_guard<std::mutex> lock(mutex_);
  readyAfter_ = after;
}

// While true, no task is listed and gets answer 40602. Ages run on meanwhile, so after false a
// task older than readyAfter_ is ready at once.
void StandInTaskService::HoldReady(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdReady_ = hold;
}

// Consulted by task_post only, and in force for each later post of the name; other tasks in the
// same post are still taken.
void StandInTaskService::RefuseTask(const std::string& name, int code,
                                    const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  postRefusals_[name] = {code, message};
}

void StandInTaskService::OnPosted(std::function<void(const Posted&)> heard) {
  std::lock_guard<std::mutex> lock(mutex_);
  onPosted_ = std::move(heard);
}

void StandInTaskService::DropNextPostAnswer() {
  std::lock_guard<std::mutex> lock(mutex_);
  dropNextPost_ = true;
}

// Stays in force until called again; a status of 0 turns it off.
void StandInTaskService::RefusePosts(int status, int code, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusePostsStatus_ = status;
  refusePosts_ = {code, message};
}

void StandInTaskService::FailGets(const std::string& name, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  failGets_[name] = times;
}

// Removes each task of that name, quoted or not.
void StandInTaskService::ForgetTask(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(queue_, [&](const QueuedTask& task) {
    return WithoutQuotes(task.posted.keyword) == name;
  });
  // Erasing moves later tasks forward, so the stored places are rebuilt. With A, B and C queued,
  // forgetting A puts C at place 1, and its old place 2 would lie past the end.
  byId_.clear();
  for (std::size_t i = 0; i < queue_.size(); ++i) byId_[queue_[i].posted.id] = i;
}

// Empties the queue and its three counts. What the setters arranged stays, as do the live requests
// in tasks_ and the user_data count.
void StandInTaskService::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  byId_.clear();
  postRequests_ = readyRequests_ = getRequests_ = 0;
  readyTimes_.clear();
}

// Readiness still applies: a task that is too young or held back is not listed until that ends.
void StandInTaskService::Unfetch() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (QueuedTask& task : queue_) task.fetched = false;
}

std::vector<StandInTaskService::Task> StandInTaskService::Tasks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_;
}

// The path is one that only the catch-all POST matches. The login is filled in here but no
// password is.
JsonSourceSettings LiveTaskForm(const std::string& address, const std::string& login) {
  JsonSourceSettings json;
  json.address = address + "/v3/serp/google/organic/live/regular";
  json.method = HttpMethod::kPost;
  json.body = R"([{"keyword":{query},"location_code":2840,"language_code":"en"}])";
  json.servicePercentDecodes = true;
  json.signIn = SignIn::kBasic;
  json.login = login;
  json.countPointer = "/tasks/0/result/0/se_results_count";
  // The second pointer is for answers such as RefusalBody, which have no tasks list and carry
  // their message at the top.
  json.messagePointers = {"/tasks/0/status_message", "/status_message"};
  return json;
}
