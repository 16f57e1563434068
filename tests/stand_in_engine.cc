/*
 * Plays a search engine over HTTP for tests. A request to /search has its query unquoted and
 * recorded, and its answer picked, in one step under mutex_; the handler then logs, waits and
 * replies with the lock released. Answers come from a queue per name that the test fills
 * beforehand, and a name without a queue gets a count hashed from its letters. The other routes
 * serve fixed replies that a redirect can point at, and leave no trace in the records.
 */
#include "tests/stand_in_engine.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>

namespace {

std::string WithSeparators(long n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come number a multiple of three: 1234 gets it at i
    // = 1, as 4 - 1 = 3, giving "1,234". Without i > 0, 123456 would start with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string StripQuotes(std::string q) {
  // Takes off one outer pair at most. The size test keeps a lone quote mark from counting as both
  // ends.
  if (q.size() >= 2 && q.front() == '"' && q.back() == '"')
    return q.substr(1, q.size() - 2);
  return q;
}

// A printf format with one %s. The name is passed as an argument, so percent signs in it are
// printed as they are.
constexpr char kNoMatchPage[] =
    "<html><head><title>Google Search</title></head><body>\n"
    "<p>Your search - <b>%s</b> - did not match any documents.</p>\n"
    "</body></html>\n";

}  // namespace

// Members are built in the order of their declaration, so the mutex and records the handlers use
// exist before server_ does, and outlive it on destruction.
StandInEngine::StandInEngine(int port, const std::string& host)
    : server_("stand-in engine", {.host = host, .port = port},
              [this](httplib::Server& http) { Route(http); }) {}

void StandInEngine::Route(httplib::Server& http) {
  // The library's own limit is far lower; reaching it closes the connection, and the client's next
  // request would then show a new port in RequestPorts.
  http.set_keep_alive_max_count(100000);
  http.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string raw = req.get_param_value("q");
    const std::string name = StripQuotes(raw);
    EngineAnswer answer;
    std::chrono::milliseconds delay;
    std::size_t pageSize;
    std::string logPath;
    {
      // One lock for all four records keeps them in step: entry i of each belongs to the same
      // request. It also covers the choice of answer, so two searches at once cannot take the same
      // turn from a queue.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(name);
      rawQueries_.push_back(raw);
      ports_.push_back(req.remote_port);
      times_.push_back(std::chrono::steady_clock::now());
      auto it = answers_.find(name);
      if (it == answers_.end()) {
        answer = {EngineAnswer::Kind::kPage, WithSeparators(DefaultCount(name))};
      } else {
        answer = it->second.front();
        // The last answer is never removed: a queue of A, B gives A, B, B and so on, and front()
        // always has something to return.
        if (it->second.size() > 1) it->second.pop_front();
      }
      // Copied so that the wait and the reply need no lock; a slow answer does not hold up other
      // searches.
      delay = delay_;
      pageSize = pageSize_;
      logPath = logPath_;
    }
    if (!logPath.empty()) {
      // Opened and closed for each request, before the delay, so the name is in the file while the
      // client is still waiting.
      std::ofstream log(logPath, std::ios::app);
      log << name << '\n';
    }
    if (delay.count() > 0 && server_.WaitForStop(delay)) return;

    for (const auto& [field, value] : answer.headers) res.set_header(field, value);
    using Kind = EngineAnswer::Kind;
    switch (answer.kind) {
      case Kind::kPage:
        res.set_content(ResultPage(name, answer.count, pageSize), "text/html");
        break;
      case Kind::kNoMatch: {
        char page[512];
        // The cut to 200 bytes leaves room in the 512-byte buffer for the fixed text around the
        // name.
        std::snprintf(page, sizeof page, kNoMatchPage, name.substr(0, 200).c_str());
        res.set_content(page, "text/html");
        break;
      }
      case Kind::kRaw:
        res.status = answer.status;
        res.set_content(answer.body, "text/html");
        break;
      case Kind::kRedirect:
        res.set_redirect(answer.location, 302);
        break;
      case Kind::kStall:
        // Gives up the thread early when the server stops, so a stalled request does not keep a
        // test from ending.
        server_.WaitForStop(std::chrono::seconds(120));
        res.status = 500;
        break;
      case Kind::kDrip:
        // The library calls the provider again and again after this handler has returned, with
        // offset as the bytes sent so far. It therefore captures only this, no locals. One byte a
        // call makes 600 bytes last about ten minutes.
        res.set_chunked_content_provider(
            "text/html", [this](std::size_t offset, httplib::DataSink& sink) {
              if (offset >= 600 || server_.WaitForStop(std::chrono::seconds(1))) {
                sink.done();
                return true;
              }
              return sink.write("R", 1);
            });
        break;
      case Kind::kHold:
        // The first blanks go out at once, then 200 bytes every 200 ms, which is 1000 bytes a
        // second; 50,000 bytes take 250 writes.
        res.set_chunked_content_provider(
            "text/html", [this](std::size_t offset, httplib::DataSink& sink) {
              static const std::string blanks(200, ' ');
              if (offset >= 50 * 1000 ||
                  server_.WaitForStop(std::chrono::milliseconds(offset == 0 ? 0 : 200))) {
                sink.done();
                return true;
              }
              return sink.write(blanks.data(), blanks.size());
            });
        break;
      case Kind::kHuge:
        // 800 chunks of 64 KiB make the 50 MiB. There is no wait here, so a stop is only polled
        // for, and returning false breaks off the transfer instead of ending it properly.
        res.set_chunked_content_provider(
            "text/html", [this](std::size_t offset, httplib::DataSink& sink) {
              static const std::string chunk(64 * 1024, 'x');
              if (offset >= 50u * 1024 * 1024) {
                sink.done();
                return true;
              }
              if (server_.Stopping()) return false;
              return sink.write(chunk.data(), chunk.size());
            });
        break;
      case Kind::kJunk: {
        std::string junk(4096, '\0');
        // A fixed start makes the junk the same on every run. Unsigned arithmetic wraps by
        // definition, and the shift skips the low bits, which repeat quickly in this kind of
        // generator.
        unsigned state = 12345;
        for (char& c : junk)
          c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
        res.set_content(junk, "application/octet-stream");
        break;
      }
    }
  });
  http.Get("/sorry/index", [](const httplib::Request&, httplib::Response& res) {
    res.status = 429;
    res.set_content(
        "<html><body>Our systems have detected unusual traffic from your computer "
        "network.</body></html>",
        "text/html");
  });
  http.Get("/consent", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><form>Before you continue</form></body></html>",
                    "text/html");
  });
  // Redirects to itself, so a client that follows redirects stops only at its own limit.
  http.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop", 302);
  });
  http.Get(R"(/page/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(ResultPage(req.matches[1], "42"), "text/html");
  });
}

void StandInEngine::Answer(const std::string& name, EngineAnswer answer) {
  AnswerInTurn(name, {std::move(answer)});
}

void StandInEngine::AnswerInTurn(const std::string& name,
                                 std::vector<EngineAnswer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces whatever was left of an earlier queue for the name. The list must not be empty, as
  // the handler takes front() unchecked.
  answers_[name] = std::deque<EngineAnswer>(answers.begin(), answers.end());
}

std::vector<std::chrono::steady_clock::time_point> StandInEngine::RequestTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made before the lock is released, so the caller's list does not change as more
  // searches arrive.
  return times_;
}

void StandInEngine::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searches already waiting keep the delay they copied.
  delay_ = delay;
}

void StandInEngine::SetPageSize(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  pageSize_ = bytes;
}

void StandInEngine::SetRequestLog(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = path;
}

std::vector<std::string> StandInEngine::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<int> StandInEngine::RequestPorts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ports_;
}

std::vector<std::string> StandInEngine::RawQueries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rawQueries_;
}

void StandInEngine::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  // All four are emptied together to stay in step. The answer queues are left where they are, not
  // rewound.
  requests_.clear();
  rawQueries_.clear();
  ports_.clear();
  times_.clear();
}

long StandInEngine::DefaultCount(const std::string& name) {
  std::uint32_t h = 2166136261u;
  // The 32-bit FNV-1a hash. Reading the name as unsigned char gives bytes above 127 the same value
  // on every platform. For "a" the hash is 3826002220, so the count is 2220, shown as "2,220".
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return static_cast<long>(h % 100000);
}

std::string StandInEngine::ResultPage(const std::string& name,
                                      const std::string& printedCount, std::size_t size) {
  const std::string shown = name.substr(0, 200);
  std::string page =
      "<html><head><title>\"" + shown +
      "\" - Google Search</title></head>\n<body>\n"
      "<table width=100%><tr><td><font size=-1>Searched the web for <b>\"" +
      shown +
      "\"</b>.</font></td><td align=right><font size=-1>Results <b>1</b> - <b>10</b> of "
      "about <b>" +
      printedCount +
      "</b>. Search took <b>0.21</b> seconds.</font></td></tr>"
      "</table>\n";
  int n = 1;
  // With size 0 no entry is added. Otherwise each entry adds over 120 bytes and the loop stops
  // once fewer than about that many are wanted, so the page can end somewhat above or below size.
  while (page.size() + 120 < size) {
    page += "<p class=g><a href=\"http://www.site" + std::to_string(n) +
            ".example/\">A page about " + shown.substr(0, 40) +
            "</a><br><font size=-1>Some words, from that page.</font></p>\n";
    ++n;
  }
  page += "</body></html>\n";
  return page;
}
