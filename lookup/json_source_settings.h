#pragma once

#include <optional>
#include <string>

#include "lookup/json_answer.h"

// A web API that answers a search with JSON holding the engine's estimated
// result count, asked with a key of the user's own.
struct JsonSourceSettings {
  // The request address: "{query}" stands for the quoted name, "{key}" for
  // the key (see ExpandAddress).
  std::string address;
  // An RFC 6901 JSON Pointer to the count, such as
  // "/search_information/total_results".
  std::string countPointer;
  // When set, the key goes in this request header instead of the address.
  std::string keyHeader;
  // How the service says it found nothing: a count of 0, not a failure
  // (settings-file words no-results and empty).
  NoResultsSigns noResults;
};

// `address` with every "{query}" replaced by the name wrapped in double quotes
// (so the engine counts the exact phrase) and every "{key}" by the key, both
// encoded by EncodeQueryValue. Other text passes unchanged, and an inserted
// value is never scanned for placeholders again, so a name holding "{key}"
// cannot pull the key into the query.
std::string ExpandAddress(const std::string& address, const std::string& name,
                          const std::string& key);

// Nothing when the settings can be used; otherwise one sentence for the user
// naming the setting at fault by its settings-file word (address, count,
// key-header, empty). The address must be https://, or http:// to this
// computer (see IsLoopbackAddress), since it carries the key.
std::optional<std::string> SettingsProblem(const JsonSourceSettings& settings);

// A setting found unusable: its settings-file word, and the sentence that
// says why.
struct SettingProblem {
  std::string setting;
  std::string sentence;
};

// As SettingsProblem, with the setting at fault named apart.
std::optional<SettingProblem> FirstSettingProblem(const JsonSourceSettings& settings);

// The settings-file form of the `empty` sign, "pointer=value", and back: the
// pointer ends at the first '='. Nothing when `text` has no '='.
std::string EmptySignText(const NoResultsSigns& signs);
std::optional<NoResultsSigns> EmptySignFrom(const std::string& text);

// The host `address` names, lowered, without user information or port
// ("https://User@SerpApi.com:443/search" -> "serpapi.com"; "[::1]" stays
// bracketed); empty when it names none. A key belongs to the host it was
// entered for.
std::string AddressHost(const std::string& address);

// True when `url` is an http:// or https:// address whose host is this
// computer: 127.x.y.z, [::1] or localhost (any case), with or without a port.
// Strict on purpose: userinfo ("user@host"), a percent sign, a shortened or
// octal IPv4 form and the like give false, so no parser can read a
// different host into an address this accepts.
bool IsLoopbackAddress(const std::string& url);
