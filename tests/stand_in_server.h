#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tests/test_tls.h"

namespace httplib {
class Server;
}

// What the stand-in servers share: an HTTP or TLS server of cpp-httplib on a
// loopback address, answering on a thread of its own from the moment it is
// made until it is destroyed, and a way for a handler that holds an answer
// back to learn that the server is going.
//
// A stand-in keeps it as its last member: it is then destroyed first, and
// every handler has returned before the answers and records the handlers
// use are gone.
class StandInServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";  // or another loopback address
    int port = 0;                    // 0: any free port
    // Serves TLS with this certificate and key when set.
    std::optional<TestCertificates::Pair> tls;
    // Handler threads; 0 leaves httplib's own pool. A kept-alive connection
    // holds its thread between requests.
    std::size_t threads = 0;
    // The listening socket's queue of connections not yet accepted; 0 leaves
    // httplib's.
    int listenQueue = 0;
  };

  // Made, given its routes by `routes`, listening and answering; throws
  // std::runtime_error, naming the stand-in by `what`, when it cannot load
  // its certificate or listen.
  StandInServer(const std::string& what, Options options,
                const std::function<void(httplib::Server&)>& routes);
  // Wakes every handler in WaitForStop, stops listening and returns once
  // every handler has.
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  std::string Address() const;  // "http://HOST:PORT" or "https://HOST:PORT"
  int port() const { return port_; }

  // Waits `limit`, or less when the server is stopped meanwhile: true then.
  bool WaitForStop(std::chrono::milliseconds limit);
  bool Stopping() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string host_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
};
