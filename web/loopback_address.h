#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

// Small pieces of reading an address, for the checks that must not hand a
// whole address to a parser another program may read differently.
namespace address_text {

// `text` in ASCII lower case.
inline std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// One or more ASCII digits and nothing else.
inline bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// The scheme (lowered) and the authority (what lies between "://" and the
// first '/', '?' or '#') of an address, or nothing when it has no "://".
struct AddressParts {
  std::string scheme;
  std::string_view authority;
};

inline std::optional<AddressParts> SplitAddress(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view rest = url.substr(schemeEnd + 3);
  return AddressParts{Lowered(url.substr(0, schemeEnd)),
                      rest.substr(0, rest.find_first_of("/?#"))};
}

}  // namespace address_text

// True when `url` is an http:// or https:// address whose host is this
// computer: 127.x.y.z, [::1] or localhost (any case), with or without a port.
// Strict on purpose: userinfo ("user@host"), a percent sign, a shortened or
// octal IPv4 form and the like give false, so no parser can read a
// different host into an address this accepts. Such an address may carry a
// key over plain http, and never goes through a proxy.
bool IsLoopbackAddress(const std::string& url);
