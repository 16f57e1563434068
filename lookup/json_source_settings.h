#pragma once

#include <optional>
#include <string>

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
// key-header). The address must be https://, or http:// to this computer
// (see IsLoopbackAddress), since it carries the key.
std::optional<std::string> SettingsProblem(const JsonSourceSettings& settings);

// True when `url` is an http:// or https:// address whose host is this
// computer: 127.x.y.z, [::1] or localhost (any case), with or without a port.
// Strict on purpose: userinfo ("user@host"), a percent sign, a shortened or
// octal IPv4 form and the like give false, so no parser can read a
// different host into an address this accepts.
bool IsLoopbackAddress(const std::string& url);
