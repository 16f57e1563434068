/*
 * Plays a JSON search-count service for tests. One handler takes every GET: it counts the request
 * as in hand, checks the key, and under mutex_ either answers the account question at once or
 * picks a search answer, records the request and tells the listener. Only then, with the lock
 * released, does it wait and reply. The JsonAnswer builders make the replies that tests queue per
 * name, and the setters and readers share the same mutex with the handler.
 */
#include "tests/stand_in_json_service.h"

#include <httplib.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "tests/stand_in_engine.h"

namespace {

std::string StripQuotes(std::string q) {
  // A single quote mark is left alone; two or more characters are needed to lose a pair.
  if (q.size() >= 2 && q.front() == '"' && q.back() == '"')
    return q.substr(1, q.size() - 2);
  return q;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Quotes and backslashes get a backslash in front, as JSON demands.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Enough threads that the most requests a source may have in flight (64)
// can be in hand at once, with room to spare: a kept-alive connection holds
// its thread between requests.
constexpr std::size_t kServerThreads = 80;
// Room for a burst of as many connections at once as a source may open.
constexpr int kListenQueue = 128;

// Overrides the thread count and queue length in the options it is given; host and certificates
// pass through.
StandInServer::Options WithRoomForBursts(StandInServer::Options options) {
  options.threads = kServerThreads;
  options.listenQueue = kListenQueue;
  return options;
}

}  // namespace

JsonAnswer JsonAnswer::Count(long long count) {
  // The digits go in bare, making a JSON number, where CountText adds quotes to make a string.
  return {200, StandInJsonService::CountBody(std::to_string(count))};
}

JsonAnswer JsonAnswer::CountText(const std::string& text) {
  return {200, StandInJsonService::CountBody(JsonString(text))};
}

JsonAnswer JsonAnswer::NoCount() {
  return {200, R"({"search_information":{"query_displayed":"x"}})"};
}

JsonAnswer JsonAnswer::Error(const std::string& message, int status) {
  return {status, "{\"error\":" + JsonString(message) + "}"};
}

JsonAnswer JsonAnswer::Status(int status,
                              std::vector<std::pair<std::string, std::string>> headers) {
  // The body repeats the code, so 429 gives {"error":"status 429"}.
  JsonAnswer answer = Error("status " + std::to_string(status), status);
  answer.headers = std::move(headers);
  return answer;
}

JsonAnswer JsonAnswer::NotJson() {
  return {200, "<html><body>Not what you asked for</body></html>"};
}

JsonAnswer JsonAnswer::Stall() {
  JsonAnswer answer;
  // The status stays at its default here, but the handler sends 500 if the stall runs its full
  // time.
  answer.stall = true;
  return answer;
}

std::string StandInJsonService::CountBody(const std::string& jsonValue) {
  // The value is pasted in as it stands, so it must already be valid JSON: 1234 gives
  // {"search_information":{"total_results":1234}}.
  return R"({"search_information":{"total_results":)" + jsonValue + "}}";
}

std::string StandInJsonService::Request::Header(const std::string& field) const {
  // The first match wins. An absent header and an empty one both give an empty string; HasHeader
  // tells them apart.
  for (const auto& [name, value] : headers)
    if (::strcasecmp(name.c_str(), field.c_str()) == 0) return value;
  return {};
}

bool StandInJsonService::Request::HasHeader(const std::string& field) const {
  for (const auto& header : headers)
    if (::strcasecmp(header.first.c_str(), field.c_str()) == 0) return true;
  return false;
}

StandInJsonService::StandInJsonService() : StandInJsonService(StandInServer::Options{}) {}

StandInJsonService::StandInJsonService(std::string host)
    : StandInJsonService(StandInServer::Options{.host = std::move(host)}) {}

StandInJsonService::StandInJsonService(const std::string& certFile,
                                       const std::string& keyFile)
    : StandInJsonService(
          StandInServer::Options{.tls = TestCertificates::Pair{certFile, keyFile}}) {}

// The public constructors all end here, so each gets the larger thread pool and queue. As server_
// is declared last, the state Route's handler uses is built before it and destroyed after it.
StandInJsonService::StandInJsonService(StandInServer::Options options)
    : server_("stand-in JSON service", WithRoomForBursts(std::move(options)),
              [this](httplib::Server& http) { Route(http); }) {}

void StandInJsonService::Route(httplib::Server& http) {
  http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // Counted for the whole time the request is in hand, delays included.
    struct InFlight {
      StandInJsonService& service;
      explicit InFlight(StandInJsonService& s) : service(s) {
        std::lock_guard<std::mutex> lock(service.mutex_);
        // Raising the count and comparing it under one lock means no peak is missed: when a second
        // request overlaps the first, both numbers become 2.
        service.mostInFlight_ = std::max(service.mostInFlight_, ++service.inFlight_);
      }
      // Runs on every return from the handler, early ones included. The object is declared outside
      // the locked block below, so that lock is already released when this one takes the same
      // mutex.
      ~InFlight() {
        std::lock_guard<std::mutex> lock(service.mutex_);
        --service.inFlight_;
      }
    } inFlight(*this);

    // The arrival time is read before the lock is taken, so requests that arrive together may be
    // recorded in a slightly different order from their times.
    Request request{StripQuotes(req.get_param_value("q")),
                    req.target,
                    std::chrono::steady_clock::now(),
                    {req.headers.begin(), req.headers.end()}};
    JsonAnswer answer;
    std::chrono::milliseconds delay;
    bool keyMissing = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An empty key_ means no key is asked for. A parameter or header that is absent reads as
      // empty and so differs from any key that is set.
      if (!key_.empty()) {
        switch (keyIn_) {
          case KeyIn::kQuery:
            keyMissing = req.get_param_value(keyField_.c_str()) != key_;
            break;
          case KeyIn::kHeader:
            keyMissing = req.get_header_value(keyField_.c_str()) != key_;
            break;
          case KeyIn::kBasic:
            // Compares the whole header value, so both the user name in keyField_ and the password
            // must match.
            keyMissing =
                req.get_header_value("Authorization") !=
                httplib::make_basic_authentication_header(keyField_, key_).second;
            break;
        }
      }
      // The account is answered while the lock is held and uses only status and body: headers,
      // delays and stalls set on its answer have no effect, and the request does not enter
      // requests_.
      if (req.path == "/account.json") {
        ++accountRequests_;
        if (heard_) heard_(request, true);
        if (keyMissing)
          answer = JsonAnswer::Error("Invalid API key.", 401);
        else
          answer = account_.value_or(JsonAnswer::Status(404));
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
        return;
      }
      auto it = answers_.find(request.name);
      // Tested before the queue is touched, so a search refused for its key does not use up a
      // turn.
      if (keyMissing) {
        answer = JsonAnswer::Error("Invalid API key.", 401);
      } else if (it == answers_.end()) {
        answer = JsonAnswer::Count(StandInEngine::DefaultCount(request.name));
      } else {
        answer = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
      }
      // The delays add up: 200 ms for the service and 300 ms for the answer make 500 ms. A refusal
      // has only the service's.
      delay = delay_ + answer.delay;
      requests_.push_back(std::move(request));
      // The request has been moved into the list, so the listener is given the stored one. It runs
      // with mutex_ held, which keeps calls in recorded order; it must not call back into methods
      // that take the same lock.
      if (heard_) heard_(requests_.back(), false);
    }
    // Waiting outside the lock lets other requests be recorded and answered meanwhile.
    if (delay.count() > 0 && server_.WaitForStop(delay)) return;
    if (answer.stall) {
      server_.WaitForStop(std::chrono::seconds(120));
      res.status = 500;
      return;
    }
    for (const auto& [field, value] : answer.headers) res.set_header(field, value);
    res.status = answer.status;
    res.set_content(answer.body, "application/json");
  });
}

void StandInJsonService::Answer(const std::string& name, JsonAnswer answer) {
  AnswerInTurn(name, {std::move(answer)});
}

void StandInJsonService::AnswerInTurn(const std::string& name,
                                      std::vector<JsonAnswer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Starts the name's turns afresh. At least one answer is needed, since the handler reads the
  // front of the queue unchecked.
  answers_[name] = std::deque<JsonAnswer>(answers.begin(), answers.end());
}

void StandInJsonService::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = delay;
}

void StandInJsonService::RequireKey(const std::string& key, KeyIn where,
                                    const std::string& field) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set together under the lock, so no request is checked against a new key in the old place.
  key_ = key;
  keyIn_ = where;
  keyField_ = field;
}

void StandInJsonService::SetAccount(std::string body) {
  SetAccountAnswer(JsonAnswer{200, std::move(body)});
}

void StandInJsonService::SetAccountAnswer(JsonAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One answer that stays until replaced; unlike searches, the account has no turns.
  account_ = std::move(answer);
}

int StandInJsonService::AccountRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accountRequests_;
}

std::string StandInJsonService::AccountBody(long long left, long long perHour) {
  // For 95 left and no hourly figure, passed as 0:
  // {"total_searches_left":95,"account_rate_limit_per_hour":0}.
  return "{\"total_searches_left\":" + std::to_string(left) +
         ",\"account_rate_limit_per_hour\":" + std::to_string(perHour) + "}";
}

std::vector<StandInJsonService::Request> StandInJsonService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void StandInJsonService::OnRequest(Heard heard) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the earlier listener; requests recorded before this are not reported to the new one.
  heard_ = std::move(heard);
}

int StandInJsonService::MostInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A peak, not the present number: it does not fall when requests finish.
  return mostInFlight_;
}
