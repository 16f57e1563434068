#include "tests/stand_in_task_service.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/stand_in_engine.h"

namespace {

using nlohmann::json;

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
    if (keyword[i] == '+') {
      out += ' ';
    } else if (keyword[i] == '%' && i + 2 < keyword.size() &&
               HexValue(keyword[i + 1]) >= 0 && HexValue(keyword[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(keyword[i + 1]) * 16 + HexValue(keyword[i + 2]));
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
  if (req.get_header_value("Content-Type")
          .starts_with("application/x-www-form-urlencoded"))
    return req.get_param_value("keyword");
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_array() || body.size() != 1 || !body[0].is_object()) return {};
  const auto keyword = body[0].find("keyword");
  if (keyword == body[0].end() || !keyword->is_string()) return {};
  return keyword->get<std::string>();
}

std::string WithoutQuotes(const std::string& keyword) {
  if (keyword.size() >= 2 && keyword.front() == '"' && keyword.back() == '"')
    return keyword.substr(1, keyword.size() - 2);
  return keyword;
}

std::string Envelope(const json& task) {
  return json{{"version", "0.1"},
              {"status_code", 20000},
              {"status_message", "Ok."},
              {"tasks_count", 1},
              {"tasks_error", task["status_code"] == 20000 ? 0 : 1},
              {"tasks", json::array({task})}}
      .dump();
}

constexpr std::size_t kServerThreads = 80;

}  // namespace

std::string StandInTaskService::CountBody(const std::string& keyword, long long count) {
  return Envelope({{"status_code", 20000},
                   {"status_message", "Ok."},
                   {"result", json::array({{{"keyword", keyword},
                                            {"se_domain", "google.com"},
                                            {"se_results_count", count}}})}});
}

StandInTaskService::StandInTaskService(std::string login, std::string password)
    : login_(std::move(login)),
      password_(std::move(password)),
      server_("stand-in task service", {.threads = kServerThreads},
              [this](httplib::Server& http) { Route(http); }) {}

void StandInTaskService::Route(httplib::Server& http) {
  http.Get("/v3/appendix/user_data", [this](const httplib::Request& req,
                                             httplib::Response& res) {
    const bool signedIn = req.get_header_value("Authorization") ==
                          httplib::make_basic_authentication_header(login_, password_).second;
    std::lock_guard<std::mutex> lock(mutex_);
    ++userDataRequests_;
    if (!signedIn) {
      res.status = 401;
      res.set_content(json{{"status_code", 40100},
                           {"status_message",
                            "You are not authorized to access this resource. "
                            "Authentication failed."}}
                          .dump(),
                      "application/json");
      return;
    }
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
  http.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Task task;
    task.target = req.target;
    task.contentType = req.get_header_value("Content-Type");
    task.body = req.body;
    task.at = Clock::now();
    task.headers = {req.headers.begin(), req.headers.end()};
    task.signedIn = req.get_header_value("Authorization") ==
                    httplib::make_basic_authentication_header(login_, password_).second;
    const std::string raw = KeywordOf(req);
    task.keyword = ServiceDecoded(raw);
    std::string body;
    int status = 200;
    std::chrono::milliseconds delay;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto error = taskErrors_.find(WithoutQuotes(task.keyword));
      if (!task.signedIn) {
        status = 401;
        body = json{{"status_code", 40100},
                    {"status_message",
                     "You are not authorized to access this resource. Authentication "
                     "failed."}}
                   .dump();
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
      tasks_.push_back(std::move(task));
    }
    if (delay.count() > 0 && server_.WaitForStop(delay)) return;
    res.status = status;
    res.set_content(body, "application/json");
  });
}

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

void StandInTaskService::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = delay;
}

std::vector<StandInTaskService::Task> StandInTaskService::Tasks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_;
}

JsonSourceSettings LiveTaskForm(const std::string& address, const std::string& login) {
  JsonSourceSettings json;
  json.address = address + "/v3/serp/google/organic/live/regular";
  json.method = HttpMethod::kPost;
  json.body = R"([{"keyword":{query},"location_code":2840,"language_code":"en"}])";
  json.servicePercentDecodes = true;
  json.signIn = SignIn::kBasic;
  json.login = login;
  json.countPointer = "/tasks/0/result/0/se_results_count";
  json.messagePointers = {"/tasks/0/status_message", "/status_message"};
  return json;
}
