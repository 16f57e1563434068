/*
 * Tests get a controlled setting from these helpers: a scratch folder, ports that refuse or drop
 * connections, and a browser that records what it is asked. The guard classes set things up in
 * constructors and undo them in destructors. ScopedWorkDir moves the whole process, so nested ones
 * must end in reverse order.
 */
#include "tests/test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/stand_in_engine.h"

namespace fs = std::filesystem;

ScopedWorkDir::ScopedWorkDir() {
  std::string pattern = (fs::temp_directory_path() / "brevantor-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the folder's real name only after this
  // call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
  std::error_code ec;
  // Leave the folder before removing it; the error_code overloads keep a failed cleanup from
  // throwing out of the destructor.
  fs::current_path(previous_, ec);
  // Give back write permission a test may have taken away, then remove.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> ScopedWorkDir::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int ClosedPort() {
  StandInEngine gone;
  // The number is read before `gone` is destroyed, so its owner has ended when the caller uses it.
  return gone.port();
}

DroppingPort::DroppingPort() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in the zeroed address lets the kernel pick; getsockname writes the choice into `addr`,
  // which the connects below reuse.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("dropping port: cannot listen");
  port_ = ntohs(addr.sin_port);
  // A queue of length 0 still takes one connection; with it taken, the
  // kernel drops every further SYN. Never accepted.
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, since a blocking connect that gets no answer would hold up the constructor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    queued_.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

DroppingPort::~DroppingPort() {
  for (int fd : queued_) ::close(fd);
  ::close(listener_);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened gives an empty string, as an empty file does.
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

DownloadOutcome FakeBrowser::Fetch(const HttpRequest& request,
                                   WhileWaiting* whileWaiting) {
  // Recorded before `failWith` is looked at, so staged failures are listed too.
  downloaded.push_back(request.url);
  if (failWith) return *failWith;
  return SystemWebOperations::Fetch(request, whileWaiting);
}

bool FakeBrowser::OpenUrl(const std::string& target, std::string*) {
  opened.push_back(target);
  return true;
}

DownloadLimits ShortLimits() {
  DownloadLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(1000);
  limits.stallTime = std::chrono::seconds(1);
  limits.stallBytesPerSecond = 64;
  limits.totalTimeout = std::chrono::milliseconds(3000);
  return limits;
}
