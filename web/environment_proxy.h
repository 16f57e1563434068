#pragma once

#include <string>

// The proxy libcurl takes from the environment for `url`, as configured but
// without any user name and password in it; empty when it goes direct.
//
// It reads the variables the way libcurl does: <scheme>_proxy in lower case,
// then in upper case except HTTP_PROXY (which libcurl ignores: a CGI program
// would get it from a request's "Proxy:" header), then all_proxy and
// ALL_PROXY; an empty variable counts as unset. no_proxy (or, when that is
// unset, NO_PROXY) sends the host direct when it is "*", or when one of its
// comma-separated entries is the host name or a domain it lies in (a leading
// or trailing dot does not matter), or, for a numeric host, is the same
// address or a network given as address/bits that holds it.
//
// libcurl makes its own choice; this tells the user which proxy failed, and
// whether a failure came from a proxy at all.
// A request to this computer's own loopback (IsLoopbackAddress) never goes
// through a proxy, whatever the variables say: a proxy would see it, and any
// key in it, in the clear.
std::string ProxyFor(const std::string& url);
