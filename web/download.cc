#include "web/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "web/environment_proxy.h"
#include "web/loopback_address.h"
#include "web/retry_after.h"

namespace {

constexpr char kUserAgent[] = "Brevantor/" BREVANTOR_VERSION;

// Puts `body` into the file at `path`, in place: the file is written over
// and cut to the page's length, so that a run of lookups makes no directory
// changes (ext4 and others journal those, and write a file's data out at
// once when a rename replaces a file or a file cut to nothing is written
// again, which costs more than the whole rest of a lookup). A link planted at
// `path` is not followed. On failure the file is removed, so that no part of
// a page is left under that name.
bool WritePageFile(const std::string& path, const std::string& body) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < body.size()) {
    const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool whole =
      done == body.size() && ::ftruncate(fd, static_cast<off_t>(done)) == 0;
  const bool closed = ::close(fd) == 0;
  if (whole && closed) return true;
  ::unlink(path.c_str());
  return false;
}

// Why the header cannot be sent as it is, or empty when it can. The name
// must be an HTTP token; the value may hold no CR, LF or NUL, any of which
// would end the header early and let the rest pass for more headers (or
// for the body), and libcurl sends what it is given.
std::string HeaderFault(const std::string& name, const std::string& value) {
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  if (name.empty()) return "a request header has no name";
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        kTokenMarks.find(c) == std::string_view::npos)
      return "a request header name holds a character no name may hold";
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return "the request header " + name + " holds a line break or NUL";
  return {};
}

// The request's headers as libcurl takes them, freed with the object.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { Clear(); }
  void Clear() {
    curl_slist_free_all(list_);
    list_ = nullptr;
  }
  bool Add(const std::string& name, const std::string& value) {
    // "Name;" is libcurl's way to send a header with no value: "Name:" would
    // remove a header of libcurl's own by that name instead.
    return AddLine(value.empty() ? name + ";" : name + ": " + value);
  }
  // Keeps libcurl from sending a header of its own named `name`.
  bool Drop(const std::string& name) { return AddLine(name + ":"); }
  curl_slist* get() const { return list_; }

 private:
  bool AddLine(const std::string& line) {
    curl_slist* longer = curl_slist_append(list_, line.c_str());
    if (!longer) return false;
    list_ = longer;
    return true;
  }

  curl_slist* list_ = nullptr;
};

bool IsCertificateFailure(CURLcode code) {
  return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
         code == CURLE_SSL_ISSUER_ERROR;
}

}  // namespace

// The multi handle every transfer runs on: its pool keeps connections alive
// between requests and shares them among requests in flight together, and
// it lets the caller's thread do other work while transfers wait on the
// network.
struct Downloader::Handle {
  CURLM* multi = nullptr;
  ~Handle() {
    if (multi) curl_multi_cleanup(multi);
  }
};

// One request on its way, with an easy handle that is kept for later
// requests. The body is kept in memory until the transfer has ended well,
// then written in one go: a failed download never touches the local file.
struct Downloader::Transfer {
  TransferTicket ticket = 0;
  CURL* curl = nullptr;
  HttpRequest request;
  // Lives until the transfer is over; the handle's pointer to it is dropped
  // by curl_easy_reset before the next one.
  HeaderList headers;
  std::string body;  // keeps its room from one request to the next
  std::int64_t maxBytes = 0;
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = "";
  ~Transfer() {
    if (curl) curl_easy_cleanup(curl);
  }
};

Downloader::Downloader(DownloadLimits limits) : limits_(limits), handle_(new Handle) {}

HttpClientSetup::HttpClientSetup() { curl_global_init(CURL_GLOBAL_DEFAULT); }
HttpClientSetup::~HttpClientSetup() { curl_global_cleanup(); }

Downloader::~Downloader() {
  // libcurl's order: every easy handle off the multi handle, then the easy
  // handles, then the multi handle.
  for (const auto& transfer : running_)
    curl_multi_remove_handle(handle_->multi, transfer->curl);
  running_.clear();
  idle_.clear();
}

std::size_t Downloader::OnData(char* data, std::size_t size, std::size_t n, void* p) {
  auto* t = static_cast<Transfer*>(p);
  const std::size_t bytes = size * n;
  if (static_cast<std::int64_t>(t->body.size() + bytes) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, bytes);
  return bytes;
}

int Downloader::OnProgress(void* self, std::int64_t, std::int64_t, std::int64_t,
                           std::int64_t) {
  return static_cast<Downloader*>(self)->aborted_ ? 1 : 0;
}

void Downloader::Abort() {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    aborted_ = true;
    if (handle_->multi) curl_multi_wakeup(handle_->multi);
  }
  waitCv_.notify_all();
}

bool Downloader::Wait(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(waitMutex_);
  return !waitCv_.wait_for(lock, delay, [this] { return aborted_.load(); });
}

DownloadOutcome Downloader::Download(const std::string& url, const std::string& localFile,
                                     WhileWaiting* whileWaiting) {
  if (localFile.empty()) {  // an empty name would mean "keep it in memory"
    DownloadOutcome out;
    out.kind = DownloadOutcome::Kind::kWriteFailed;
    return out;
  }
  HttpRequest request;
  request.url = url;
  request.localFile = localFile;
  return Fetch(request, whileWaiting);
}

DownloadOutcome Downloader::Fetch(const HttpRequest& request,
                                  WhileWaiting* whileWaiting) {
  return Drive(Start(request), whileWaiting).outcome;
}

TransferTicket Downloader::Start(const HttpRequest& request) {
  std::unique_ptr<Transfer> transfer;
  if (idle_.empty()) {
    transfer = std::make_unique<Transfer>();
  } else {
    transfer = std::move(idle_.back());
    idle_.pop_back();
  }
  transfer->ticket = ++lastTicket_;
  std::optional<DownloadOutcome> failed = Begin(*transfer, request);
  if (!failed) {
    running_.push_back(std::move(transfer));
    return lastTicket_;
  }
  lastNewConnections_ = 0;
  ended_.push_back({lastTicket_, std::move(*failed)});
  idle_.push_back(std::move(transfer));
  return lastTicket_;
}

void Downloader::Cancel(TransferTicket ticket) {
  for (auto it = ended_.begin(); it != ended_.end(); ++it)
    if (it->ticket == ticket) {
      ended_.erase(it);
      return;
    }
  for (std::size_t i = 0; i < running_.size(); ++i)
    if (running_[i]->ticket == ticket) {
      curl_multi_remove_handle(handle_->multi, running_[i]->curl);
      idle_.push_back(std::move(running_[i]));
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

EndedTransfer Downloader::Next(WhileWaiting* whileWaiting, Deadline until) {
  return Drive(0, whileWaiting, until);
}

void Downloader::EndRunning(std::size_t index, int code) {
  std::unique_ptr<Transfer> transfer = std::move(running_[index]);
  running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(index));
  ended_.push_back({transfer->ticket, Finish(*transfer, code)});
  idle_.push_back(std::move(transfer));
}

CURLM* Downloader::Multi() {
  if (!handle_->multi) {
    std::lock_guard<std::mutex> lock(waitMutex_);  // Abort() may wake it meanwhile
    handle_->multi = curl_multi_init();
  }
  return handle_->multi;
}

EndedTransfer Downloader::Drive(TransferTicket wanted, WhileWaiting* whileWaiting,
                                Deadline until) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    for (auto it = ended_.begin(); it != ended_.end(); ++it)
      if (wanted == 0 || it->ticket == wanted) {
        EndedTransfer ended = std::move(*it);
        ended_.erase(it);
        return ended;
      }
    CURLM* multi = Multi();
    if (running_.empty()) {
      // Nothing in flight can end: only a caller's time is waited for.
      if (until == kNoDeadline || aborted_ || Clock::now() >= until || !multi) return {};
    } else {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        while (!running_.empty()) EndRunning(0, CURLE_FAILED_INIT);
        continue;
      }
      bool endedNow = false;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        for (std::size_t i = 0; i < running_.size(); ++i)
          if (running_[i]->curl == msg->easy_handle) {
            EndRunning(i, msg->data.result);
            endedNow = true;
            break;
          }
      }
      if (endedNow) continue;
      if (aborted_) {
        while (!running_.empty()) EndRunning(0, CURLE_ABORTED_BY_CALLBACK);
        continue;
      }
      if (Clock::now() >= until) return {};
    }
    // Sleep on the sockets until they have something, the caller's work or
    // time is due, or a second has passed (the stall and time limits are
    // checked on every round); Abort() wakes the sleep at once.
    auto timeout = std::chrono::milliseconds(1000);
    const auto now = Clock::now();
    if (until != kNoDeadline)
      timeout =
          std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(until - now));
    if (whileWaiting) {
      const auto due = whileWaiting->Due();
      if (due <= now) {
        whileWaiting->Run();
        continue;
      }
      timeout =
          std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(timeout.count()), nullptr) !=
        CURLM_OK) {
      while (!running_.empty()) EndRunning(0, CURLE_FAILED_INIT);
      if (running_.empty() && until != kNoDeadline) return {};
    }
  }
}

std::optional<DownloadOutcome> Downloader::Begin(Transfer& transfer,
                                                 const HttpRequest& request) {
  using Kind = DownloadOutcome::Kind;
  const auto fail = [](Kind kind, std::string detail = {}) {
    DownloadOutcome out;
    out.kind = kind;
    out.detail = std::move(detail);
    return out;
  };
  if (aborted_) return fail(Kind::kStopped);
  for (const auto& [name, value] : request.headers)
    if (std::string why = HeaderFault(name, value); !why.empty())
      return fail(Kind::kBadHeader, std::move(why));
  if (!transfer.curl) transfer.curl = curl_easy_init();
  CURL* curl = transfer.curl;
  // libcurl's words for a client that failed to start say why (libcurl is
  // loaded on first use, and a missing library is said there).
  if (!curl || !Multi())
    return fail(Kind::kClientFailed, std::string("could not start the HTTP client: ") +
                                         curl_easy_strerror(CURLE_FAILED_INIT));
  curl_easy_reset(curl);  // drops the last request's options and header list
  transfer.headers.Clear();
  for (const auto& [name, value] : request.headers)
    if (!transfer.headers.Add(name, value))
      return fail(Kind::kClientFailed, "could not set up the request headers");
  // libcurl asks a server for "100 Continue" before a larger body and waits
  // a second for it when the server says nothing: the body goes at once.
  if (request.method == HttpMethod::kPost && !transfer.headers.Drop("Expect"))
    return fail(Kind::kClientFailed, "could not set up the request headers");

  transfer.request = request;
  // The buffer keeps its room from one page to the next, unless a huge page
  // took much more than pages usually need.
  if (transfer.body.capacity() > kKeptBufferBytes) std::string().swap(transfer.body);
  transfer.body.clear();
  transfer.maxBytes = limits_.maxBytes;
  transfer.tooLarge = false;
  transfer.errorBuffer[0] = '\0';

  CURLcode setup = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_URL, transfer.request.url.c_str());
  if (setup != CURLE_OK) return fail(Kind::kBadAddress);
  set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, limits_.maxRedirects);
  set(CURLOPT_USERAGENT, kUserAgent);
  // An empty proxy overrides the environment's: nothing to this computer's
  // own loopback passes through a proxy (see ProxyFor).
  // A handle is reused: the environment's choice (null) comes back for the
  // next address.
  set(CURLOPT_PROXY, IsLoopbackAddress(transfer.request.url)
                         ? ""
                         : static_cast<const char*>(nullptr));
  // The body and the password are read from the transfer's own copy of the
  // request, which lives until the transfer is over.
  const HttpRequest& kept = transfer.request;
  if (kept.method == HttpMethod::kPost) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kept.postBody.size()));
    set(CURLOPT_POSTFIELDS, kept.postBody.data());
  }
  if (kept.signIn) {
    set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    set(CURLOPT_USERNAME, kept.signIn->user.c_str());
    set(CURLOPT_PASSWORD, kept.signIn->password.c_str());
  }
  if (transfer.headers.get()) set(CURLOPT_HTTPHEADER, transfer.headers.get());
  // libcurl's defaults, said out loud: the peer's certificate chain and its
  // name are both checked.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits_.caFile.empty()) set(CURLOPT_CAINFO, limits_.caFile.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalTimeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, limits_.stallBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.stallTime.count()));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBytes));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_WRITEFUNCTION, &Downloader::OnData);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Downloader::OnProgress);
  set(CURLOPT_XFERINFODATA, this);
  if (setup != CURLE_OK)
    return fail(Kind::kClientFailed, std::string("could not set up the download: ") +
                                         curl_easy_strerror(setup));
  if (curl_multi_add_handle(handle_->multi, curl) != CURLM_OK)
    return fail(Kind::kClientFailed, "could not start the HTTP client");
  return std::nullopt;
}

DownloadOutcome Downloader::Finish(Transfer& transfer, int curlCode) {
  using Kind = DownloadOutcome::Kind;
  curl_multi_remove_handle(handle_->multi, transfer.curl);
  DownloadOutcome out;
  const auto fail = [&out](Kind kind, std::string detail = {}) {
    out.kind = kind;
    out.detail = std::move(detail);
    out.body.clear();
    return out;
  };
  CURL* curl = transfer.curl;
  const HttpRequest& request = transfer.request;
  const char* errorBuffer = transfer.errorBuffer;
  const auto code = static_cast<CURLcode>(curlCode);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);  // 0: no status line
  long connects = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
  lastNewConnections_ = connects;
  connectionsOpened_ += connects;
  const char* finalUrl = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl)
    out.finalUrl = finalUrl;
  // The proxy for the last address asked, which is where a failure happened.
  out.proxy = ProxyFor(out.finalUrl.empty() ? request.url : out.finalUrl);
  const bool viaProxy = !out.proxy.empty();
  const std::string curlWords = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);

  if (code != CURLE_OK) {
    // A proxy that would not open the tunnel answered the CONNECT with a
    // status of its own; the server was never asked.
    long tunnelStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    if (viaProxy && tunnelStatus >= 300) {
      out.status = tunnelStatus;
      return fail(Kind::kProxy, curlWords);
    }
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT: {
        const std::string what = errorBuffer;
        const bool stalled = what.rfind("Operation too slow", 0) == 0;
        if (what.rfind("Connection timed out", 0) == 0 ||
            what.find("Timeout was reached") != std::string::npos) {
          out.limit = limits_.connectTimeout;
          return viaProxy ? fail(Kind::kProxy, curlWords) : fail(Kind::kConnectTimeout);
        }
        out.limit =
            stalled ? std::chrono::milliseconds(limits_.stallTime) : limits_.totalTimeout;
        if (out.status == 0) return fail(Kind::kNoAnswer);
        return fail(stalled ? Kind::kStalled : Kind::kTooSlow);
      }
      case CURLE_ABORTED_BY_CALLBACK:
        return fail(Kind::kStopped);
      case CURLE_FILESIZE_EXCEEDED:
        out.maxBytes = limits_.maxBytes;
        return fail(Kind::kTooLarge);
      case CURLE_TOO_MANY_REDIRECTS:
        return fail(Kind::kTooManyRedirects);
      case CURLE_COULDNT_CONNECT:
        // Through a proxy, the connection libcurl makes is to the proxy.
        return viaProxy ? fail(Kind::kProxy, curlWords) : fail(Kind::kRefused);
      case CURLE_COULDNT_RESOLVE_HOST:
        return fail(Kind::kUnknownHost);
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_PROXY:
        return fail(Kind::kProxy, curlWords);
      case CURLE_WRITE_ERROR:
        if (transfer.tooLarge) {
          out.maxBytes = limits_.maxBytes;
          return fail(Kind::kTooLarge);
        }
        [[fallthrough]];
      default:
        if (IsCertificateFailure(code)) return fail(Kind::kCertificate, curlWords);
        return fail(Kind::kOther, curlWords);
    }
  }
  const bool inMemory = request.localFile.empty();
  if (out.status >= 400) {
    // Only the last response's header: the one that carries the refusal.
    curl_header* header = nullptr;
    if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK)
      out.retryAfter = ParseRetryAfter(header->value, std::chrono::system_clock::now());
    // A proxy asking for its password answers for itself, not for the server.
    if (viaProxy && out.status == 407) return fail(Kind::kProxy);
    out.kind = Kind::kHttpStatus;
    if (inMemory) out.body = std::move(transfer.body);
    return out;
  }
  if (!request.followRedirects && out.status >= 300) {
    const char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    return fail(Kind::kRedirectRefused, location ? location : "");
  }
  if (inMemory) {
    out.body = std::move(transfer.body);
    return out;
  }
  if (!WritePageFile(request.localFile, transfer.body))
    return fail(Kind::kWriteFailed, request.localFile);
  return out;
}
