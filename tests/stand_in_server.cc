#include "tests/stand_in_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <stdexcept>
#include <utility>

StandInServer::StandInServer(const std::string& what, Options options,
                             const std::function<void(httplib::Server&)>& routes)
    : host_(std::move(options.host)), scheme_(options.tls ? "https" : "http") {
  if (options.tls) {
    server_ = std::make_unique<httplib::SSLServer>(options.tls->certFile.c_str(),
                                                   options.tls->keyFile.c_str());
    if (!server_->is_valid())
      throw std::runtime_error(what + ": cannot load " + options.tls->certFile);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (options.threads > 0) {
    const std::size_t threads = options.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  }
  server_->set_tcp_nodelay(true);
  routes(*server_);

  // httplib listens with a queue of 5, built into Debian's library: a burst
  // of more connections than that has the rest dropped, to be tried again a
  // second later, which reads as a connection timeout. Linux lets a
  // listening socket be given a longer queue by listening again.
  int listener = -1;
  server_->set_socket_options([&listener](int socket) {
    httplib::default_socket_options(socket);
    listener = socket;
  });
  port_ = options.port == 0
              ? server_->bind_to_any_port(host_)
              : (server_->bind_to_port(host_, options.port) ? options.port : -1);
  // The callback above refers to a local that is about to go.
  server_->set_socket_options(httplib::default_socket_options);
  if (port_ <= 0 ||
      (options.listenQueue > 0 && ::listen(listener, options.listenQueue) != 0))
    throw std::runtime_error(what + ": cannot listen on " + host_);

  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing to a server that has not begun to listen: one
  // destroyed at once would never end.
  while (!server_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInServer::~StandInServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string StandInServer::Address() const {
  return scheme_ + "://" + host_ + ":" + std::to_string(port_);
}

bool StandInServer::WaitForStop(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return stopCv_.wait_for(lock, limit, [this] { return stopping_; });
}

bool StandInServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}
