// libcurl, loaded the first time a transfer needs it rather than when the
// program starts. Linking libcurl directly maps it and the two dozen
// libraries behind it (TLS, Kerberos, LDAP, SSH, IDN...) before main() runs,
// which costs every start of the window a noticeable share of its time,
// although a start that asks nothing never needs any of them.
//
// This file defines the part of libcurl's API the program uses; each call
// loads the real library once (dlopen of its soname) and forwards to it.
// When it cannot be loaded, every call fails the way libcurl reports a
// failure, and curl_easy_strerror says why, so a download fails with a
// readable reason instead of the program failing to start.
#define CURL_DISABLE_TYPECHECK  // the variadic functions are defined here
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

// libcurl brings GnuTLS along only for its LDAP and RTMP support, which this
// program never uses (its TLS is OpenSSL's), and which set GnuTLS up
// themselves before they use it. Unless told otherwise, GnuTLS sets itself up
// the moment it is loaded, which costs the first question close to a
// megabyte for nothing. GnuTLS asks this hook, looked up in the program
// before its own, whether to skip that; the link option beside this library
// exports it. Setting GNUTLS_NO_IMPLICIT_INIT would do the same, but it would
// be passed on to the browser and whatever else the program starts.
extern "C" int _gnutls_global_init_skip() {  // NOLINT(bugprone-reserved-identifier)
  return 1;
}

namespace {

constexpr char kSoname[] = "libcurl.so.4";

struct Api {
  bool loaded = false;
  std::string error;  // why it did not load

  CURLcode (*global_init)(long);
  void (*global_cleanup)();
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLHcode (*easy_header)(CURL*, const char*, size_t, unsigned int, int, curl_header**);
  char* (*easy_escape)(CURL*, const char*, int);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  time_t (*getdate)(const char*, const time_t*);
  void (*free)(void*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  const char* (*multi_strerror)(CURLMcode);
};

// curl_global_init as the program asked for it, done for real at load.
std::mutex globalMutex;
bool globalInitAsked = false;
long globalInitFlags = 0;

template <typename F>
bool Bind(void* library, const char* name, F& function, std::string& error) {
  function = reinterpret_cast<F>(dlsym(library, name));
  if (!function && error.empty()) error = std::string("it has no ") + name;
  return function != nullptr;
}

Api LoadApi() {
  Api api{};
  // Never closed: handles and threads of libcurl's may outlive any caller.
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    api.error = why ? why : "dlopen failed";
    return api;
  }
  std::string& e = api.error;
  bool ok = true;
  ok &= Bind(library, "curl_global_init", api.global_init, e);
  ok &= Bind(library, "curl_global_cleanup", api.global_cleanup, e);
  ok &= Bind(library, "curl_easy_init", api.easy_init, e);
  ok &= Bind(library, "curl_easy_setopt", api.easy_setopt, e);
  ok &= Bind(library, "curl_easy_perform", api.easy_perform, e);
  ok &= Bind(library, "curl_easy_cleanup", api.easy_cleanup, e);
  ok &= Bind(library, "curl_easy_getinfo", api.easy_getinfo, e);
  ok &= Bind(library, "curl_easy_reset", api.easy_reset, e);
  ok &= Bind(library, "curl_easy_strerror", api.easy_strerror, e);
  ok &= Bind(library, "curl_easy_header", api.easy_header, e);
  ok &= Bind(library, "curl_easy_escape", api.easy_escape, e);
  ok &= Bind(library, "curl_slist_append", api.slist_append, e);
  ok &= Bind(library, "curl_slist_free_all", api.slist_free_all, e);
  ok &= Bind(library, "curl_getdate", api.getdate, e);
  ok &= Bind(library, "curl_free", api.free, e);
  ok &= Bind(library, "curl_url", api.url, e);
  ok &= Bind(library, "curl_url_cleanup", api.url_cleanup, e);
  ok &= Bind(library, "curl_url_get", api.url_get, e);
  ok &= Bind(library, "curl_url_set", api.url_set, e);
  ok &= Bind(library, "curl_multi_init", api.multi_init, e);
  ok &= Bind(library, "curl_multi_add_handle", api.multi_add_handle, e);
  ok &= Bind(library, "curl_multi_remove_handle", api.multi_remove_handle, e);
  ok &= Bind(library, "curl_multi_perform", api.multi_perform, e);
  ok &= Bind(library, "curl_multi_cleanup", api.multi_cleanup, e);
  ok &= Bind(library, "curl_multi_info_read", api.multi_info_read, e);
  ok &= Bind(library, "curl_multi_poll", api.multi_poll, e);
  ok &= Bind(library, "curl_multi_wakeup", api.multi_wakeup, e);
  ok &= Bind(library, "curl_multi_setopt", api.multi_setopt, e);
  ok &= Bind(library, "curl_multi_strerror", api.multi_strerror, e);
  if (!ok) return api;
  {
    const std::lock_guard<std::mutex> lock(globalMutex);
    if (globalInitAsked && api.global_init(globalInitFlags) != CURLE_OK) {
      e = "its global set-up failed";
      return api;
    }
  }
  api.loaded = true;
  return api;
}

// Set once the library is loaded, so that the global clean-up can tell
// whether there is anything to clean up.
std::atomic<const Api*> loadedApi{nullptr};

// The library, loaded (or tried) on the first call that needs it.
const Api& Library() {
  static const Api api = LoadApi();
  return api;
}

// The loaded library; nothing when it cannot be loaded.
const Api* Curl() {
  const Api& api = Library();
  if (!api.loaded) return nullptr;
  loadedApi.store(&api);
  return &api;
}

// Why the library is missing, for curl_easy_strerror.
const char* LoadFailure() {
  static const std::string text =
      "libcurl (" + std::string(kSoname) + ") could not be loaded: " + Library().error;
  return text.c_str();
}

// Reads the variadic argument of an option of libcurl's typed ranges: a
// long, an object pointer, a function pointer or a curl_off_t.
template <typename Call>
auto ForwardOption(int option, va_list args, Call call) {
  if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
    return call(va_arg(args, curl_off_t));
  if (option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T)
    return call(va_arg(args, void (*)()));
  if (option >= CURLOPTTYPE_OBJECTPOINT) return call(va_arg(args, void*));
  return call(va_arg(args, long));
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const std::lock_guard<std::mutex> lock(globalMutex);
  globalInitAsked = true;
  globalInitFlags = flags;
  return CURLE_OK;
}

void curl_global_cleanup() {
  // Only a library that was loaded was set up: loading it now just to
  // clean it up would cost what this file saves.
  if (const Api* api = loadedApi.load()) api->global_cleanup();
}

CURL* curl_easy_init() {
  const Api* api = Curl();
  return api ? api->easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const Api* api = Curl();
  if (!api) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  const CURLcode code = ForwardOption(
      option, args, [&](auto value) { return api->easy_setopt(curl, option, value); });
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* curl) {
  const Api* api = Curl();
  return api ? api->easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  if (const Api* api = Curl()) api->easy_cleanup(curl);
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const Api* api = Curl();
  if (!api) return CURLE_FAILED_INIT;
  // Every kind of information is written through a pointer.
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return api->easy_getinfo(curl, info, out);
}

void curl_easy_reset(CURL* curl) {
  if (const Api* api = Curl()) api->easy_reset(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  const Api* api = Curl();
  return api ? api->easy_strerror(code) : LoadFailure();
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index,
                           unsigned int origin, int request, curl_header** hout) {
  const Api* api = Curl();
  return api ? api->easy_header(easy, name, index, origin, request, hout)
             : CURLHE_NOT_BUILT_IN;
}

char* curl_easy_escape(CURL* curl, const char* string, int length) {
  const Api* api = Curl();
  return api ? api->easy_escape(curl, string, length) : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* data) {
  const Api* api = Curl();
  return api ? api->slist_append(list, data) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const Api* api = Curl()) api->slist_free_all(list);
}

time_t curl_getdate(const char* text, const time_t* unused) {
  const Api* api = Curl();
  return api ? api->getdate(text, unused) : -1;
}

void curl_free(void* p) {
  if (const Api* api = Curl()) api->free(p);
}

CURLU* curl_url() {
  const Api* api = Curl();
  return api ? api->url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  if (const Api* api = Curl()) api->url_cleanup(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  const Api* api = Curl();
  return api ? api->url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part,
                       unsigned int flags) {
  const Api* api = Curl();
  return api ? api->url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLM* curl_multi_init() {
  const Api* api = Curl();
  return api ? api->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  const Api* api = Curl();
  return api ? api->multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  const Api* api = Curl();
  return api ? api->multi_remove_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  const Api* api = Curl();
  return api ? api->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const Api* api = Curl();
  return api ? api->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  const Api* api = Curl();
  return api ? api->multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count,
                          int timeoutMs, int* ready) {
  const Api* api = Curl();
  return api ? api->multi_poll(multi, extra, count, timeoutMs, ready)
             : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  const Api* api = Curl();
  return api ? api->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  const Api* api = Curl();
  if (!api) return CURLM_INTERNAL_ERROR;
  va_list args;
  va_start(args, option);
  const CURLMcode code = ForwardOption(
      option, args, [&](auto value) { return api->multi_setopt(multi, option, value); });
  va_end(args);
  return code;
}

const char* curl_multi_strerror(CURLMcode code) {
  const Api* api = Curl();
  return api ? api->multi_strerror(code) : LoadFailure();
}

}  // extern "C"
