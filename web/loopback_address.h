#pragma once

#include <string>

// True when `url` is an http:// or https:// address whose host is this
// computer: 127.x.y.z, [::1] or localhost (any case), with or without a port.
// Strict on purpose: userinfo ("user@host"), a percent sign, a shortened or
// octal IPv4 form and the like give false, so no parser can read a
// different host into an address this accepts. Such an address may carry a
// key over plain http, and never goes through a proxy.
bool IsLoopbackAddress(const std::string& url);
