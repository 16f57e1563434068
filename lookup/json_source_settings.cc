#include "lookup/json_source_settings.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lookup/search_address.h"

namespace {

constexpr std::string_view kQueryPlaceholder = "{query}";
constexpr std::string_view kKeyPlaceholder = "{key}";

std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// The scheme (lowered) and the authority (what lies between "://" and the
// first '/', '?' or '#'), or nothing when there is no "://".
struct AddressParts {
  std::string scheme;
  std::string_view authority;
};

std::optional<AddressParts> SplitAddress(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view rest = url.substr(schemeEnd + 3);
  return AddressParts{Lowered(url.substr(0, schemeEnd)),
                      rest.substr(0, rest.find_first_of("/?#"))};
}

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

// RFC 7230 token characters; CR, LF and blanks are not among them, so a
// header name cannot smuggle in another header.
bool IsTokenChar(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

bool IsHeaderName(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); });
}

// A setting's value as it can be quoted in a sentence: control characters
// would break the line the user reads.
std::string Shown(std::string_view value) {
  std::string out;
  for (unsigned char c : value)
    if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  return out;
}

std::optional<std::string> AddressProblem(const JsonSourceSettings& settings) {
  const std::string& address = settings.address;
  if (address.empty()) return "The count source's address is missing.";
  if (std::any_of(address.begin(), address.end(),
                  [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return "The count source's address holds a blank or a control character.";
  const std::optional<AddressParts> parts = SplitAddress(address);
  const bool secure = parts && parts->scheme == "https";
  if (!secure && !(parts && parts->scheme == "http" && IsLoopbackAddress(address)))
    return "The count source's address must start with https:// (http:// is allowed only "
           "for this computer: it would send the key in the clear).";
  if (parts->authority.empty()) return "The count source's address has no host name.";
  if (address.find(kQueryPlaceholder) == std::string::npos)
    return "The count source's address has no {query}.";
  if (address.find(kKeyPlaceholder) == std::string::npos && settings.keyHeader.empty())
    return "The count source's address has no {key} and no key-header is set.";
  return std::nullopt;
}

std::optional<std::string> PointerProblem(const std::string& pointer) {
  // The empty pointer names the whole answer, which is never a count.
  if (pointer.empty()) return "The count source's count pointer is missing.";
  if (pointer[0] != '/')
    return "The count source's count pointer \"" + Shown(pointer) +
           "\" is not a JSON Pointer (it must start with /).";
  try {
    nlohmann::json::json_pointer parsed(pointer);
  } catch (const nlohmann::json::exception&) {
    return "The count source's count pointer \"" + Shown(pointer) +
           "\" is not a JSON Pointer (a ~ must be followed by 0 or 1).";
  }
  return std::nullopt;
}

// The empty sign is optional; when given, its pointer must be one.
std::optional<std::string> EmptySignProblem(const NoResultsSigns& signs) {
  if (signs.pointer.empty()) return std::nullopt;
  if (PointerProblem(signs.pointer))
    return "The count source's empty \"" + Shown(EmptySignText(signs)) +
           "\" does not start with a JSON Pointer (write pointer=value).";
  return std::nullopt;
}

}  // namespace

std::string ExpandAddress(const std::string& address, const std::string& name,
                          const std::string& key) {
  const std::string_view text = address;
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with(kQueryPlaceholder)) {
      out += EncodeQueryValue('"' + name + '"');
      pos += kQueryPlaceholder.size();
    } else if (rest.starts_with(kKeyPlaceholder)) {
      out += EncodeQueryValue(key);
      pos += kKeyPlaceholder.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

std::optional<SettingProblem> FirstSettingProblem(const JsonSourceSettings& settings) {
  const auto at = [](const char* setting, std::optional<std::string> sentence) {
    return sentence ? std::optional<SettingProblem>({setting, std::move(*sentence)})
                    : std::nullopt;
  };
  if (auto problem = at("address", AddressProblem(settings))) return problem;
  if (auto problem = at("count", PointerProblem(settings.countPointer))) return problem;
  if (!settings.keyHeader.empty() && !IsHeaderName(settings.keyHeader))
    return SettingProblem{"key-header", "The count source's key-header \"" +
                                            Shown(settings.keyHeader) +
                                            "\" is not a valid header name."};
  if (auto problem = at("empty", EmptySignProblem(settings.noResults))) return problem;
  return std::nullopt;
}

std::optional<std::string> SettingsProblem(const JsonSourceSettings& settings) {
  std::optional<SettingProblem> problem = FirstSettingProblem(settings);
  if (!problem) return std::nullopt;
  return std::move(problem->sentence);
}

std::string EmptySignText(const NoResultsSigns& signs) {
  return signs.pointer.empty() ? std::string() : signs.pointer + "=" + signs.value;
}

std::optional<NoResultsSigns> EmptySignFrom(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  NoResultsSigns signs;
  signs.pointer = text.substr(0, equals);
  signs.value = text.substr(equals + 1);
  return signs;
}

std::string AddressHost(const std::string& address) {
  const std::optional<AddressParts> parts = SplitAddress(address);
  if (!parts) return {};
  std::string_view host = parts->authority;
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
    host = host.substr(at + 1);
  if (host.starts_with('['))
    host = host.substr(
        0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  else
    host = host.substr(0, host.find(':'));
  return Lowered(host);
}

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
