#include "web/loopback_address.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace {

using address_text::AllDigits;
using address_text::Lowered;
using address_text::SplitAddress;
using address_text::AddressParts;

bool IsPort(std::string_view text) { return AllDigits(text) && text.size() <= 5; }

// Four decimal parts of at most 255 with no leading zeros, the first 127.
// Other spellings (127.1, 0177.0.0.1, 0x7f.0.0.1) some parsers accept and
// others resolve as names, so they are not taken for loopback.
bool IsLoopbackIpv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view part =
        host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
      return false;
    if (std::stoi(std::string(part)) > 255) return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

}  // namespace

bool IsLoopbackAddress(const std::string& url) {
  const std::optional<AddressParts> parts = SplitAddress(url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
  const std::string_view authority = parts->authority;
  // Only what a plain host and port are made of: this keeps out userinfo
  // ('@'), percent-encoded hosts and backslashes that parsers read apart.
  const bool plain = std::all_of(authority.begin(), authority.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  });
  if (!plain || authority.empty()) return false;

  std::string_view host = authority;
  std::string_view afterHost;
  if (authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    afterHost = authority.substr(close + 1);
    if (host != "::1") return false;
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      afterHost = authority.substr(colon);
    }
    if (Lowered(host) != "localhost" && !IsLoopbackIpv4(host)) return false;
  }
  return afterHost.empty() || (afterHost[0] == ':' && IsPort(afterHost.substr(1)));
}
