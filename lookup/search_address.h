#pragma once

#include <string>

// The engine the shipped program asks.
inline constexpr char kGoogleEngine[] = "http://www.google.com";

// Percent-encodes `value` for use inside a query: RFC 3986 unreserved
// characters (A-Z a-z 0-9 - . _ ~) pass unchanged, every other byte becomes
// %XX, so a blank, '&', '#', '+', '%', a quote or a UTF-8 letter can never
// change what the address asks.
std::string EncodeQueryValue(const std::string& value);

// The search for `domain` as an exact phrase:
//   engine + /search?hl=en&ie=UTF-8&oe=UTF-8&q="domain"&btnG=Google+Search
// with the name encoded by EncodeQueryValue (a plain domain name is unchanged).
// `engine` is scheme and host, with an optional port, and no trailing slash.
std::string SearchAddress(const std::string& engine, const std::string& domain);
