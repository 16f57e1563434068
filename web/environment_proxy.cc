#include "web/environment_proxy.h"

#include "web/loopback_address.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// An unset variable and an empty one mean the same to libcurl.
std::string Env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct UrlParts {
  std::string scheme;
  std::string host;  // an IPv6 address in brackets, as in the URL
};

bool SplitUrl(const std::string& url, UrlParts& parts) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(),
                                                             &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  const auto get = [&](CURLUPart part, std::string& into) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK) return false;
    into = value;
    curl_free(value);
    return true;
  };
  return get(CURLUPART_SCHEME, parts.scheme) && get(CURLUPART_HOST, parts.host);
}

// Whether the numeric `host` is `entry`, an address, or lies in the network
// `entry` gives as address/bits. As in libcurl, no bits (or 0) means the
// whole address.
bool InNetwork(int family, const std::string& host, const std::string& entry) {
  const unsigned maxBits = family == AF_INET ? 32 : 128;
  std::string address = entry;
  unsigned bits = 0;
  if (const auto slash = entry.find('/'); slash != std::string::npos) {
    address = entry.substr(0, slash);
    bits = static_cast<unsigned>(std::atoi(entry.c_str() + slash + 1));
    if (bits > maxBits) return false;
  }
  if (bits == 0) bits = maxBits;
  unsigned char a[16];
  unsigned char b[16];
  if (::inet_pton(family, host.c_str(), a) != 1 ||
      ::inet_pton(family, address.c_str(), b) != 1)
    return false;
  const unsigned whole = bits / 8;
  const unsigned rest = bits % 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return ((a[whole] ^ b[whole]) & mask) == 0;
}

// Whether `noProxy` sends `host` direct; see ProxyFor.
bool GoesDirect(std::string host, const std::string& noProxy) {
  if (noProxy.empty() || host.empty()) return false;
  if (noProxy == "*") return true;
  int family = 0;
  unsigned char scratch[16];
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    host = host.substr(1, close - 1);
    family = AF_INET6;
  } else if (::inet_pton(AF_INET, host.c_str(), scratch) == 1) {
    family = AF_INET;
  } else if (host.back() == '.') {
    host.pop_back();
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  // Entries are split at commas, with blanks around them; libcurl stops at
  // the first entry that is followed by something else, and so does this.
  while (i < noProxy.size()) {
    while (i < noProxy.size() && blank(noProxy[i])) ++i;
    const std::size_t start = i;
    while (i < noProxy.size() && !blank(noProxy[i]) && noProxy[i] != ',') ++i;
    std::string_view entry(noProxy.data() + start, i - start);
    if (!entry.empty()) {
      if (family != 0) {
        if (InNetwork(family, host, std::string(entry))) return true;
      } else {
        if (entry.back() == '.') entry.remove_suffix(1);
        if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        const std::string_view name(host);
        if (entry.size() == name.size() && EqualNoCase(entry, name)) return true;
        if (entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
            EqualNoCase(entry, name.substr(name.size() - entry.size())))
          return true;
      }
    }
    while (i < noProxy.size() && blank(noProxy[i])) ++i;
    if (i >= noProxy.size() || noProxy[i] != ',') break;
    while (i < noProxy.size() && noProxy[i] == ',') ++i;
  }
  return false;
}

// The proxy as written, less any user:password@ before its host: the
// address goes into messages and logs, the password must not.
std::string WithoutCredentials(const std::string& proxy) {
  const auto schemeEnd = proxy.find("://");
  const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const auto hostEnd = proxy.find('/', hostStart);
  const auto at = proxy.rfind('@', hostEnd);
  if (at == std::string::npos || at < hostStart) return proxy;
  return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

}  // namespace


std::string ProxyFor(const std::string& url) {
  UrlParts parts;
  if (!SplitUrl(url, parts)) return {};
  if (IsLoopbackAddress(url)) return {};
  std::string noProxy = Env("no_proxy");
  if (noProxy.empty()) noProxy = Env("NO_PROXY");
  if (GoesDirect(parts.host, noProxy)) return {};
  const std::string variable = parts.scheme + "_proxy";
  std::string proxy = Env(variable);
  if (proxy.empty() && variable != "http_proxy") proxy = Env(Upper(variable));
  if (proxy.empty()) proxy = Env("all_proxy");
  if (proxy.empty()) proxy = Env("ALL_PROXY");
  return WithoutCredentials(proxy);
}
