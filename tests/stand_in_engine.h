#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/stand_in_server.h"

namespace httplib {
class Server;
}

// How the stand-in engine answers the search for one name.
struct EngineAnswer {
  enum class Kind {
    kPage,      // an old-style result page reporting `count`
    kNoMatch,   // "did not match any documents"
    kRaw,       // `body` with `status`, as it stands
    kRedirect,  // 302 to `location` (a path on this server or an address)
    kStall,     // accepts and never answers
    kDrip,      // sends a byte a second
    kHold,      // sends blanks, 1 kB a second for 50 s: quick enough for no
                // stall limit to give up on it, and never a count
    kHuge,      // a 50 MB page
    kJunk,      // binary bytes
  };
  Kind kind = Kind::kPage;
  std::string count;  // kPage: as printed, e.g. "2,340,000"
  int status = 200;
  std::string body;
  std::string location;
  // Extra response headers, e.g. {"Retry-After", "2"}.
  std::vector<std::pair<std::string, std::string>> headers;
};

// A search engine of our own on loopback that answers the search address with
// result pages in the old format the lookup reads, and misbehaves on purpose
// when told to. Names it was told nothing about get a page with DefaultCount.
class StandInEngine {
 public:
  // Listens on 127.0.0.1 at `port` (0: any free port) until destroyed.
  explicit StandInEngine(int port = 0, const std::string& host = "127.0.0.1");
  StandInEngine(const StandInEngine&) = delete;
  StandInEngine& operator=(const StandInEngine&) = delete;

  std::string Address() const { return server_.Address(); }  // "http://127.0.0.1:PORT"
  int port() const { return server_.port(); }

  void Answer(const std::string& name, EngineAnswer answer);
  // Answers the searches for `name` in turn with `answers`; the last one
  // stays for every later search.
  void AnswerInTurn(const std::string& name, std::vector<EngineAnswer> answers);
  void AnswerPage(const std::string& name, const std::string& printedCount) {
    Answer(name, {EngineAnswer::Kind::kPage, printedCount});
  }
  // Every search waits this long before it is answered.
  void SetDelay(std::chrono::milliseconds delay);
  // Result pages are padded with ordinary result entries to about this size.
  void SetPageSize(std::size_t bytes);
  // Appends each searched name, one a line, to this file as well.
  void SetRequestLog(const std::string& path);

  // The names searched so far (the q value without its quotes), in order, and
  // the client port of each request (equal ports: one kept-alive connection).
  std::vector<std::string> Requests() const;
  // When each search arrived, in order.
  std::vector<std::chrono::steady_clock::time_point> RequestTimes() const;
  std::vector<int> RequestPorts() const;
  std::vector<std::string> RawQueries() const;  // q values as they arrived
  void ClearRequests();

  // The count a name it was told nothing about gets: a stable number from the
  // name, 0 to 99,999.
  static long DefaultCount(const std::string& name);
  // An old-style result page for `name` reporting `printedCount`, about
  // `size` bytes long.
  static std::string ResultPage(const std::string& name, const std::string& printedCount,
                                std::size_t size = 0);

 private:
  void Route(httplib::Server& http);

  mutable std::mutex mutex_;
  std::map<std::string, std::deque<EngineAnswer>> answers_;
  std::chrono::milliseconds delay_{0};
  std::size_t pageSize_ = 0;
  std::string logPath_;
  std::vector<std::string> requests_;
  std::vector<std::string> rawQueries_;
  std::vector<int> ports_;
  std::vector<std::chrono::steady_clock::time_point> times_;
  StandInServer server_;  // last: see StandInServer
};
