#include "web/environment_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/scoped_environment.h"

namespace {

struct ProxyCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string url;
  std::string expected;
  friend void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }
};

class ProxyForTest : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyForTest, ReadsTheEnvironmentAsLibcurlDoes) {
  ScopedEnvironment environment;
  environment.UnsetProxies();
  for (const auto& [name, value] : GetParam().environment) environment.Set(name, value);
  EXPECT_EQ(ProxyFor(GetParam().url), GetParam().expected);
}

const char kP[] = "http://proxy.example:3128";
const char kQ[] = "http://other-proxy.example:8080";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyForTest,
    testing::Values(
        ProxyCase{"NothingSet", {}, "http://a.example/", ""},
        ProxyCase{"HttpProxy", {{"http_proxy", kP}}, "http://a.example/x?q=1", kP},
        // Upper-case HTTP_PROXY can come from a request header in CGI
        // programs; libcurl does not read it.
        ProxyCase{"UpperHttpProxyIgnored", {{"HTTP_PROXY", kP}}, "http://a.example/", ""},
        ProxyCase{"HttpProxyNotForHttps", {{"http_proxy", kP}}, "https://a.example/", ""},
        ProxyCase{"HttpsProxy", {{"https_proxy", kP}}, "https://a.example/", kP},
        ProxyCase{"UpperHttpsProxy", {{"HTTPS_PROXY", kP}}, "https://a.example/", kP},
        ProxyCase{"LowerCaseFirst",
                  {{"https_proxy", kP}, {"HTTPS_PROXY", kQ}},
                  "https://a.example/",
                  kP},
        ProxyCase{"AllProxy", {{"all_proxy", kP}}, "https://a.example/", kP},
        ProxyCase{"UpperAllProxy", {{"ALL_PROXY", kP}}, "http://a.example/", kP},
        ProxyCase{"SchemeBeforeAll",
                  {{"all_proxy", kQ}, {"http_proxy", kP}},
                  "http://a.example/",
                  kP},
        ProxyCase{"EmptyCountsAsUnset",
                  {{"http_proxy", ""}, {"all_proxy", kP}},
                  "http://a.example/",
                  kP},
        ProxyCase{"CredentialsLeftOut",
                  {{"http_proxy", "http://user:s3cret@proxy.example:3128/"}},
                  "http://a.example/",
                  "http://proxy.example:3128/"},
        ProxyCase{"CredentialsLeftOutWithoutScheme",
                  {{"http_proxy", "user:p@ss@proxy.example:3128"}},
                  "http://a.example/",
                  "proxy.example:3128"},
        ProxyCase{"NoProxyStar",
                  {{"http_proxy", kP}, {"no_proxy", "*"}},
                  "http://a.example/",
                  ""},
        ProxyCase{"NoProxyExactHost",
                  {{"http_proxy", kP}, {"no_proxy", "a.example"}},
                  "http://A.Example:8080/",
                  ""},
        ProxyCase{"NoProxyDomain",
                  {{"http_proxy", kP}, {"no_proxy", "other, .example."}},
                  "http://www.a.example./",
                  ""},
        ProxyCase{"NoProxyNotAPartialName",
                  {{"http_proxy", kP}, {"no_proxy", "example"}},
                  "http://notexample/",
                  kP},
        ProxyCase{"NoProxyLowerCaseFirst",
                  {{"http_proxy", kP}, {"no_proxy", "other"}, {"NO_PROXY", "a.example"}},
                  "http://a.example/",
                  kP},
        ProxyCase{"UpperNoProxy",
                  {{"http_proxy", kP}, {"NO_PROXY", "a.example"}},
                  "http://a.example/",
                  ""},
        ProxyCase{"NoProxyAddress",
                  {{"http_proxy", kP}, {"no_proxy", "localhost,192.0.2.1"}},
                  "http://192.0.2.1:8080/",
                  ""},
        ProxyCase{"NoProxyAddressIsNoPrefix",
                  {{"http_proxy", kP}, {"no_proxy", "192.0.2.1"}},
                  "http://192.0.2.10/",
                  kP},
        // This computer's loopback never goes through a proxy.
        ProxyCase{"LoopbackGoesDirect", {{"http_proxy", kP}}, "http://127.0.0.2:8080/", ""},
        ProxyCase{"LocalhostGoesDirect", {{"all_proxy", kP}}, "https://localhost/", ""},
        ProxyCase{"Ipv6LoopbackGoesDirect", {{"http_proxy", kP}}, "http://[::1]:8080/", ""},
        ProxyCase{"NoProxyNetwork",
                  {{"http_proxy", kP}, {"no_proxy", "10.0.0.0/8"}},
                  "http://10.20.30.40/",
                  ""},
        ProxyCase{"NoProxyOtherNetwork",
                  {{"http_proxy", kP}, {"no_proxy", "10.0.0.0/8"}},
                  "http://11.0.0.1/",
                  kP},
        ProxyCase{"NoProxyIpv6",
                  {{"http_proxy", kP}, {"no_proxy", "2001:db8::1"}},
                  "http://[2001:db8::1]:8080/",
                  ""},
        ProxyCase{"NoProxyIpv6Network",
                  {{"https_proxy", kP}, {"no_proxy", "fd00::/8"}},
                  "https://[fd12:3456::1]/",
                  ""},
        ProxyCase{"NotAUrl", {{"http_proxy", kP}}, "no scheme here", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
