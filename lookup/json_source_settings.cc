/*
 * Checks the settings of a keyed JSON count source, turns several of them to and from the words
 * and lists a person writes, and fills the {query} and {key} templates that become a request's
 * address and body. FirstSettingProblem runs the checks one after another and returns the first
 * complaint together with the setting it belongs to, while SettingsProblem passes on only the
 * sentence. For a request, QueryText quotes the name, ExpandTemplate puts it and the key into the
 * template, and BodyEncoding and ContentType settle how a body is escaped and labelled. The
 * functions share no changing state: each works from its arguments alone.
 */
#include "lookup/json_source_settings.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lookup/search_address.h"

namespace {

using address_text::AddressParts;
using address_text::AllDigits;
using address_text::Lowered;
using address_text::SplitAddress;

// The checks and ExpandTemplate use the same two constants, so a placeholder that a check accepts
// is one that gets filled. The match is exact: "{Query}" is plain text.
constexpr std::string_view kQueryPlaceholder = "{query}";
constexpr std::string_view kKeyPlaceholder = "{key}";

// RFC 7230 token characters; CR, LF and blanks are not among them, so a
// header name cannot smuggle in another header.
bool IsTokenChar(unsigned char c) {
  // The parameter is an unsigned char because std::isalnum is undefined for negative values, which
  // a plain char above 0x7F may have.
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

bool IsHeaderName(std::string_view name) {
  // std::all_of is true for an empty range, so the empty name needs its own test.
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); });
}

// A setting's value as it can be quoted in a sentence: control characters
// would break the line the user reads.
std::string Shown(std::string_view value) {
  std::string out;
  // Bytes from 0x80 up are kept, so UTF-8 text stays whole; "a", a tab and "b" come out as "ab".
  for (unsigned char c : value)
    if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  return out;
}

bool Holds(const std::string& text, std::string_view placeholder) {
  return text.find(placeholder) != std::string::npos;
}

bool IsPost(const JsonSourceSettings& settings) {
  return settings.method == HttpMethod::kPost;
}

std::optional<std::string> AddressProblem(const JsonSourceSettings& settings) {
  // The shape of the address comes first, so the complaints below about placeholders are made only
  // of an address that could be used.
  if (auto problem = PlainAddressProblem(settings.address, "address")) return problem;
  // A body counts for the placeholders only with POST, since a GET request carries none.
  const bool post = IsPost(settings);
  // A queued service's questions go in its tasks (see QueueSettings).
  if (!settings.queue && !Holds(settings.address, kQueryPlaceholder) &&
      !(post && Holds(settings.body, kQueryPlaceholder)))
    return post ? "The count source's address and body have no {query}."
                : "The count source's address has no {query}.";
  // One way of sending the key is enough: in the address, in a header of its own, by sign-in, or
  // in the body of a POST. This holds for a queued service too, which is excused only from the
  // {query} test.
  const bool keySent = Holds(settings.address, kKeyPlaceholder) ||
                       !settings.keyHeader.empty() || settings.signIn != SignIn::kNone ||
                       (post && Holds(settings.body, kKeyPlaceholder));
  if (!keySent)
    return post ? "The count source sends no key: the address and body have no {key}, "
                  "and no key-header or auth is set."
                : "The count source's address has no {key} and no key-header or auth is "
                  "set.";
  return std::nullopt;
}

// `what` names the pointer: "count pointer", "message pointer", ...
std::optional<std::string> PointerProblem(const std::string& pointer,
                                          const std::string& what) {
  const std::string the = "The count source's " + what;
  // The empty pointer names the whole answer, which is never a count.
  if (pointer.empty()) return the + " is missing.";
  // Reading the first character relies on the empty pointer having been turned away above.
  if (pointer[0] != '/')
    return the + " \"" + Shown(pointer) +
           "\" is not a JSON Pointer (it must start with /).";
  try {
    // The parsed pointer is thrown away: constructing it is the test, because the library throws
    // on a bad escape such as "/a~2b".
    nlohmann::json::json_pointer parsed(pointer);
  } catch (const nlohmann::json::exception&) {
    return the + " \"" + Shown(pointer) +
           "\" is not a JSON Pointer (a ~ must be followed by 0 or 1).";
  }
  return std::nullopt;
}

// The empty sign is optional; when given, its pointer must be one.
std::optional<std::string> EmptySignProblem(const NoResultsSigns& signs) {
  if (signs.pointer.empty()) return std::nullopt;
  // PointerProblem's own sentence is dropped here. The pointer was written as part of one text, so
  // the whole text is quoted: for "status=none" the user sees that, not just "status".
  if (PointerProblem(signs.pointer, "empty pointer"))
    return "The count source's empty \"" + Shown(EmptySignText(signs)) +
           "\" does not start with a JSON Pointer (write pointer=value).";
  return std::nullopt;
}

// Each problem names the setting it is in, so that the dialog can mark it.
std::optional<SettingProblem> RequestProblem(const JsonSourceSettings& settings) {
  // Request() sends a body only with POST, so a body set beside GET would have no effect; it is
  // reported instead of being ignored.
  if (!IsPost(settings) && !settings.body.empty())
    return SettingProblem{"body",
                          "The count source's body is set, but its method GET sends none."};
  // An empty content-type passes because ContentType() reads it as JSON. The comparison is exact,
  // letter case included.
  if (IsPost(settings) && !settings.contentType.empty() &&
      settings.contentType != kJsonContent && settings.contentType != kFormContent)
    return SettingProblem{"content-type", "The count source's content-type \"" +
                                              Shown(settings.contentType) +
                                              "\" is neither " + kJsonContent + " nor " +
                                              kFormContent + "."};
  // Only basic sign-in needs a login, but the test after this one looks at a login whatever the
  // sign-in is.
  if (settings.signIn == SignIn::kBasic && settings.login.empty())
    return SettingProblem{
        "login", "The count source's login is missing: auth basic sends it as the user."};
  // A colon would end the user early: the rest would pass for the password.
  if (std::any_of(settings.login.begin(), settings.login.end(),
                  [](unsigned char c) { return c == ':' || c < 0x20 || c == 0x7f; }))
    return SettingProblem{"login",
                          "The count source's login holds a colon or a control character."};
  // An empty list passes, while an empty pointer inside the list is refused as missing.
  for (const std::string& pointer : settings.messagePointers)
    if (auto problem = PointerProblem(pointer, "message pointer"))
      return SettingProblem{"message", std::move(*problem)};
  return std::nullopt;
}


std::optional<SettingProblem> AccountProblem(const JsonSourceSettings& settings) {
  // Without an account address there is nothing to ask, so the left, rate and balance pointers are
  // not looked at either.
  if (settings.account.empty()) return std::nullopt;
  const auto account = [](std::string sentence) {
    return std::optional<SettingProblem>({"account", std::move(sentence)});
  };
  if (auto problem = PlainAddressProblem(settings.account, "account address"))
    return account(std::move(*problem));
  // The whole authority is compared, port included, so "host:443" and "host" count as different.
  // The search address has already passed its own check in FirstSettingProblem, and the account
  // address passed just above, so neither side is empty here.
  if (LoweredAuthority(settings.account) != LoweredAuthority(settings.address))
    return account(
        "The count source's account address must be on the same host as its "
        "address: the key is only for that host.");
  // AccountRequest() fills the template with an empty query, so the placeholder would simply
  // vanish from the address.
  if (Holds(settings.account, kQueryPlaceholder))
    return account(
        "The count source's account address holds {query}, which only a search "
        "fills.");
  // Unlike in AddressProblem, a {key} in the body does not count: the account request is built
  // without a body.
  if (!Holds(settings.account, kKeyPlaceholder) && settings.keyHeader.empty() &&
      settings.signIn == SignIn::kNone)
    return account(
        "The count source's account address has no {key} and no key-header or auth "
        "is set.");
  if (settings.leftPointer.empty() && settings.ratePointer.empty() &&
      settings.balancePointer.empty())
    return SettingProblem{
        "left", "The count source's account is set, but none of left, rate and balance is."};
  // Each pointer is checked only when set, since PointerProblem would report an empty one as
  // missing although one of the three is enough.
  if (!settings.leftPointer.empty())
    if (auto problem = PointerProblem(settings.leftPointer, "left pointer"))
      return SettingProblem{"left", std::move(*problem)};
  if (!settings.ratePointer.empty())
    if (auto problem = PointerProblem(settings.ratePointer, "rate pointer"))
      return SettingProblem{"rate", std::move(*problem)};
  if (!settings.balancePointer.empty())
    if (auto problem = PointerProblem(settings.balancePointer, "balance pointer"))
      return SettingProblem{"balance", std::move(*problem)};
  return std::nullopt;
}

// The result includes the surrounding quotes, so a body template holds {query} without quotes of
// its own: the value "cat", quotes included, is written as "\"cat\"".
std::string JsonStringOf(const std::string& value) {
  // A byte that is not UTF-8 cannot be written in JSON: it becomes U+FFFD
  // rather than making the body unreadable.
  return nlohmann::json(value).dump(-1, ' ', false,
                                    nlohmann::json::error_handler_t::replace);
}

}  // namespace

// What an address must be, whichever setting holds it (`what`: "address",
// "account address"): a plain https:// address with a host, or http:// to
// this computer.
std::optional<std::string> PlainAddressProblem(const std::string& address,
                                               const std::string& what) {
  const std::string the = "The count source's " + what;
  if (address.empty()) return the + " is missing.";
  // Taking the byte as unsigned matters: as a negative char, each byte of a non-ASCII character
  // would pass for a control character.
  if (std::any_of(address.begin(), address.end(),
                  [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return the + " holds a blank or a control character.";
  const std::optional<AddressParts> parts = SplitAddress(address);
  const bool secure = parts && parts->scheme == "https";
  // Both ways past this test need `parts` to hold a value, which is what makes reading
  // parts->authority below valid.
  if (!secure && !(parts && parts->scheme == "http" && IsLoopbackAddress(address)))
    return the +
           " must start with https:// (http:// is allowed only for this computer: it "
           "would send the key in the clear).";
  if (parts->authority.empty()) return the + " has no host name.";
  return std::nullopt;
}

std::string LoweredAuthority(const std::string& address) {
  // An address that cannot be split gives an empty text, and two of those would compare equal, so
  // callers check the addresses before comparing them.
  const std::optional<AddressParts> parts = SplitAddress(address);
  return parts ? Lowered(parts->authority) : std::string();
}

std::string MethodWord(HttpMethod method) {
  return method == HttpMethod::kPost ? "POST" : "GET";
}

// Letter case does not matter, and an unknown word gives nothing instead of falling back to GET,
// so the caller can report it.
std::optional<HttpMethod> MethodNamed(std::string_view word) {
  const std::string lowered = Lowered(word);
  if (lowered == "get") return HttpMethod::kGet;
  if (lowered == "post") return HttpMethod::kPost;
  return std::nullopt;
}

std::string SignInWord(SignIn signIn) {
  switch (signIn) {
    case SignIn::kBasic:
      return "basic";
    case SignIn::kBearer:
      return "bearer";
    case SignIn::kNone:
      break;
  }
  return "none";
}

std::optional<SignIn> SignInNamed(std::string_view word) {
  const std::string lowered = Lowered(word);
  // Comparing with SignInWord keeps the words in one place, so reading and writing agree. A new
  // sign-in must be added to this list as well, or its word is not recognized.
  for (SignIn signIn : {SignIn::kNone, SignIn::kBasic, SignIn::kBearer})
    if (lowered == SignInWord(signIn)) return signIn;
  return std::nullopt;
}

std::string JoinPointers(const std::vector<std::string>& pointers) {
  std::string out;
  for (const std::string& pointer : pointers) out += (out.empty() ? "" : ",") + pointer;
  return out;
}

std::vector<std::string> SplitPointers(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further comma, find gives npos and the minimum makes the part run to the end. For
    // "/a, /b" the first part ends at 2 and the second at 6, the size; `start` then becomes 7 and
    // the loop stops.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string_view part = text.substr(start, comma - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Blank parts are dropped, so an empty text or "," gives an empty list.
    if (!part.empty()) out.emplace_back(part);
    start = comma + 1;
  }
  return out;
}

std::string ExpandTemplate(std::string_view text, const std::string& query,
                           const std::string& key, Encoding encoding) {
  const auto written = [encoding](const std::string& value) {
    return encoding == Encoding::kJsonString ? JsonStringOf(value)
                                             : EncodeQueryValue(value);
  };
  std::string out;
  std::size_t pos = 0;
  // One pass over the template, in which inserted text is not scanned again: a name that itself
  // holds "{key}" stays as written and does not bring the key into the query. Two replacements in
  // turn would not keep that rule.
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with(kQueryPlaceholder)) {
      out += written(query);
      pos += kQueryPlaceholder.size();
    } else if (rest.starts_with(kKeyPlaceholder)) {
      out += written(key);
      pos += kKeyPlaceholder.size();
    } else {
      // Other characters are copied one by one, braces too, so a JSON body keeps its own.
      out += text[pos++];
    }
  }
  return out;
}

std::string ExpandAddress(const std::string& address, const std::string& name,
                          const std::string& key) {
  // The name is quoted as it stands, because there are no settings here to ask about
  // servicePercentDecodes; QueryText is the function that heeds it.
  return ExpandTemplate(address, '"' + name + '"', key, Encoding::kQueryValue);
}

std::string QueryText(const JsonSourceSettings& settings, const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) {
    // A service that decodes the query text once more would turn these two characters into
    // something else, so they are escaped here, ahead of the encoding ExpandTemplate adds: the
    // name 50%+ becomes "50%25%2B", quotes included.
    if (settings.servicePercentDecodes && c == '%')
      quoted += "%25";
    else if (settings.servicePercentDecodes && c == '+')
      quoted += "%2B";
    else
      quoted += c;
  }
  return quoted + '"';
}

Encoding BodyEncoding(const JsonSourceSettings& settings) {
  // Asking ContentType() and not the raw setting makes an empty setting count as JSON, so the
  // escaping matches the header that is sent.
  return ContentType(settings) == kJsonContent ? Encoding::kJsonString
                                               : Encoding::kQueryValue;
}

std::string ContentType(const JsonSourceSettings& settings) {
  return settings.contentType.empty() ? kJsonContent : settings.contentType;
}

std::optional<SettingProblem> FirstSettingProblem(const JsonSourceSettings& settings) {
  // Pairs a check's sentence with the name of its setting; no sentence stays no problem.
  const auto at = [](const char* setting, std::optional<std::string> sentence) {
    return sentence ? std::optional<SettingProblem>({setting, std::move(*sentence)})
                    : std::nullopt;
  };
  // The address goes first because the account check compares its host with this one.
  if (auto problem = at("address", AddressProblem(settings))) return problem;
  if (auto problem = at("count", PointerProblem(settings.countPointer, "count pointer")))
    return problem;
  if (!settings.keyHeader.empty() && !IsHeaderName(settings.keyHeader))
    return SettingProblem{"key-header", "The count source's key-header \"" +
                                            Shown(settings.keyHeader) +
                                            "\" is not a valid header name."};
  if (auto problem = at("empty", EmptySignProblem(settings.noResults))) return problem;
  if (auto problem = RequestProblem(settings)) return problem;
  if (auto problem = AccountProblem(settings)) return problem;
  if (settings.queue)
    if (auto problem = QueueProblem(*settings.queue, settings.address)) return problem;
  return std::nullopt;
}

std::optional<std::string> SettingsProblem(const JsonSourceSettings& settings) {
  // An empty result is what the constructor of JsonCountSource requires of its settings.
  std::optional<SettingProblem> problem = FirstSettingProblem(settings);
  if (!problem) return std::nullopt;
  return std::move(problem->sentence);
}

std::string EmptySignText(const NoResultsSigns& signs) {
  return signs.pointer.empty() ? std::string() : signs.pointer + "=" + signs.value;
}

std::optional<NoResultsSigns> EmptySignFrom(const std::string& text) {
  // The split is at the first equals sign, so the value may hold more: "/status=a=b" gives the
  // pointer "/status" and the value "a=b". The pointer is not checked here but in
  // EmptySignProblem, and `words` is left empty because the text does not carry them.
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
  // `host` is a view that is only narrowed from here on: "user:pw@Host:8080" becomes "Host:8080",
  // then "Host", and is returned as "host".
  std::string_view host = parts->authority;
  // The user part has to go before the port is looked for, since it may hold a colon of its own.
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
    host = host.substr(at + 1);
  // A bracketed IPv6 host is full of colons, so it ends at its closing bracket, which is kept;
  // with no closing bracket the rest is taken whole.
  if (host.starts_with('['))
    host = host.substr(
        0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  else
    host = host.substr(0, host.find(':'));
  return Lowered(host);
}

