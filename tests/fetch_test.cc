// Requests made with Downloader::Fetch: bodies kept in memory, request
// headers, redirects left alone, HTTPS and proxies. Downloads into files are
// covered in download_test.cc.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/scoped_environment.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_tls.h"
#include "tests/test_util.h"
#include "web/download.h"

namespace {

using Kind = DownloadOutcome::Kind;

// Short limits, and 1 MB at most.
DownloadLimits TightLimits() {
  DownloadLimits limits = ShortLimits();
  limits.maxBytes = 1 << 20;
  return limits;
}

HttpRequest Search(const StandInJsonService& service, const std::string& name) {
  HttpRequest request;
  request.url = service.Address() + "/search.json?engine=web&q=%22" + name + "%22";
  return request;
}

std::string CountBodyFor(const std::string& name) {
  return JsonAnswer::Count(StandInEngine::DefaultCount(name)).body;
}

class FetchTest : public testing::Test {
 protected:
  // Whatever proxy the machine is set up with, these requests go direct
  // unless a test says otherwise.
  FetchTest() { environment_.UnsetProxies(); }

  ScopedEnvironment environment_;
  ScopedWorkDir dir_;
  StandInJsonService service_;
  Downloader downloader_{TightLimits()};
};

TEST_F(FetchTest, KeepsTheBodyInMemoryAndSendsTheHeaders) {
  service_.Answer("a.example", JsonAnswer::Count(1234));
  HttpRequest request = Search(service_, "a.example");
  request.headers = {{"X-API-KEY", "key-1"}, {"Accept", "application/json"}};
  const DownloadOutcome outcome = downloader_.Fetch(request);
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_EQ(outcome.body, StandInJsonService::CountBody("1234"));
  EXPECT_TRUE(dir_.FileNames().empty());

  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "a.example");
  EXPECT_EQ(requests[0].target, "/search.json?engine=web&q=%22a.example%22");
  EXPECT_EQ(requests[0].Header("x-api-key"), "key-1");
  EXPECT_EQ(requests[0].Header("Accept"), "application/json");

  // The next body is its own, not added to the last one, and the headers
  // were for that request alone.
  const DownloadOutcome next = downloader_.Fetch(Search(service_, "b.example"));
  ASSERT_TRUE(next.ok()) << next.detail;
  EXPECT_EQ(next.body, CountBodyFor("b.example"));
  EXPECT_FALSE(service_.Requests().back().HasHeader("X-API-KEY"));
}

TEST_F(FetchTest, HandsBackTheBodyOfARefusal) {
  service_.RequireKey("key-1", StandInJsonService::KeyIn::kHeader, "X-API-KEY");
  const DownloadOutcome refused = downloader_.Fetch(Search(service_, "a.example"));
  EXPECT_EQ(refused.kind, Kind::kHttpStatus);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, R"({"error":"Invalid API key."})");

  service_.Answer("busy.example", JsonAnswer::Status(429, {{"Retry-After", "7"}}));
  HttpRequest busy = Search(service_, "busy.example");
  busy.headers = {{"X-API-KEY", "key-1"}};
  const DownloadOutcome later = downloader_.Fetch(busy);
  EXPECT_EQ(later.kind, Kind::kHttpStatus);
  EXPECT_EQ(later.status, 429);
  EXPECT_EQ(later.retryAfter, std::chrono::seconds(7));
  EXPECT_EQ(later.body, JsonAnswer::Status(429).body);
}

TEST_F(FetchTest, ARefusalsBodyIsBoundedToo) {
  service_.Answer("big.example", {500, std::string(2 << 20, 'x')});
  const DownloadOutcome outcome = downloader_.Fetch(Search(service_, "big.example"));
  EXPECT_EQ(outcome.kind, Kind::kTooLarge);
  EXPECT_EQ(outcome.maxBytes, 1 << 20);
  EXPECT_TRUE(outcome.body.empty());
}

TEST_F(FetchTest, AHeaderThatCouldSmuggleAnotherIsRefusedBeforeAnythingIsSent) {
  const std::pair<std::string, std::string> faults[] = {
      {"X-Key", "a\r\nX-Evil: 1"},
      {"X-Key", "a\nb"},
      {"X-Key", "a\rb"},
      {"X-Key", std::string("a\0b", 3)},
      {"", "v"},
      {"X Key", "v"},
      {"X-Key:", "v"},
      {"X-Key\r\nX-Evil", "v"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(testing::PrintToString(fault));
    HttpRequest request = Search(service_, "a.example");
    request.headers = {{"Accept", "application/json"}, fault};
    const DownloadOutcome outcome = downloader_.Fetch(request);
    EXPECT_EQ(outcome.kind, Kind::kBadHeader);
    EXPECT_FALSE(outcome.detail.empty());
  }
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(FetchTest, ARedirectIsHandedBackUnfollowedWhenAskedSo) {
  service_.Answer(
      "moved.example",
      {302, "<html>this page is not the answer</html>", {{"Location", "/x?q=other"}}});
  HttpRequest request = Search(service_, "moved.example");
  request.followRedirects = false;
  const DownloadOutcome outcome = downloader_.Fetch(request);
  EXPECT_EQ(outcome.kind, Kind::kRedirectRefused);
  EXPECT_EQ(outcome.status, 302);
  EXPECT_EQ(outcome.detail, service_.Address() + "/x?q=other");
  EXPECT_TRUE(outcome.body.empty());
  EXPECT_EQ(service_.Requests().size(), 1u);

  request.followRedirects = true;
  const DownloadOutcome followed = downloader_.Fetch(request);
  ASSERT_TRUE(followed.ok()) << followed.detail;
  EXPECT_EQ(followed.body, CountBodyFor("other"));
  EXPECT_EQ(service_.Requests().back().name, "other");
}

TEST_F(FetchTest, AStalledServiceIsNoAnswer) {
  service_.Answer("slow.example", JsonAnswer::Stall());
  const DownloadOutcome outcome = downloader_.Fetch(Search(service_, "slow.example"));
  EXPECT_EQ(outcome.kind, Kind::kNoAnswer);
  EXPECT_EQ(outcome.limit, std::chrono::seconds(1));
}

// Later work runs requests side by side and reads this count to check how
// many it had out at once; the service must have room for them all.
TEST_F(FetchTest, TheServiceCountsTheRequestsItHasInHandAtOnce) {
  constexpr int kAtOnce = 8;
  service_.SetDelay(std::chrono::milliseconds(400));
  std::vector<DownloadOutcome> outcomes(kAtOnce);
  std::vector<std::thread> clients;
  for (int i = 0; i < kAtOnce; ++i)
    clients.emplace_back([&, i] {
      Downloader downloader(TightLimits());
      outcomes[i] = downloader.Fetch(Search(service_, "n" + std::to_string(i)));
    });
  for (auto& client : clients) client.join();
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_EQ(service_.MostInFlight(), kAtOnce);

  service_.SetDelay(std::chrono::milliseconds(0));
  ASSERT_TRUE(downloader_.Fetch(Search(service_, "alone")).ok());
  EXPECT_EQ(service_.MostInFlight(), kAtOnce);  // the most, not the last
}

class HttpsTest : public FetchTest {
 protected:
  TestCertificates certs_;
};

TEST_F(HttpsTest, AServerSignedByATrustedAuthorityIsAnswered) {
  StandInJsonService tls(certs_.server().certFile, certs_.server().keyFile);
  DownloadLimits limits = TightLimits();
  limits.caFile = certs_.caFile();
  Downloader downloader(limits);
  const DownloadOutcome outcome = downloader.Fetch(Search(tls, "a.example"));
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_EQ(outcome.body, CountBodyFor("a.example"));
  ASSERT_EQ(tls.Requests().size(), 1u);
}

enum class Shown { kSigned, kOtherHost, kSelfSigned };
enum class Authority { kSystemOnly, kTest, kMissingFile };

struct CertificateCase {
  const char* name;
  Shown shown;  // the certificate the server shows
  Authority authority;
  friend void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }
};

class CertificateTest : public HttpsTest,
                        public testing::WithParamInterface<CertificateCase> {};

TEST_P(CertificateTest, AServerThatCannotBeVerifiedIsNeverAsked) {
  const Shown shown = GetParam().shown;
  const TestCertificates::Pair& pair = shown == Shown::kSigned      ? certs_.server()
                                       : shown == Shown::kOtherHost ? certs_.otherHost()
                                                                    : certs_.selfSigned();
  StandInJsonService tls(pair.certFile, pair.keyFile);
  DownloadLimits limits = TightLimits();
  if (GetParam().authority == Authority::kTest) limits.caFile = certs_.caFile();
  if (GetParam().authority == Authority::kMissingFile)
    limits.caFile = dir_.path() + "/no-such-authority.pem";
  Downloader downloader(limits);
  const DownloadOutcome outcome = downloader.Fetch(Search(tls, "a.example"));
  EXPECT_EQ(outcome.kind, Kind::kCertificate) << outcome.detail;
  EXPECT_FALSE(outcome.detail.empty());
  EXPECT_TRUE(outcome.body.empty());
  EXPECT_TRUE(tls.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateTest,
    testing::Values(
        CertificateCase{"AuthorityNotInTheSystemStore", Shown::kSigned,
                        Authority::kSystemOnly},
        CertificateCase{"SelfSigned", Shown::kSelfSigned, Authority::kTest},
        CertificateCase{"ForAnotherHost", Shown::kOtherHost, Authority::kTest},
        CertificateCase{"AuthorityFileMissing", Shown::kSigned, Authority::kMissingFile}),
    [](const auto& info) { return std::string(info.param.name); });

// Proxies are named by the environment, as users set them.
class ProxyTest : public HttpsTest {
 protected:
  ProxyTest() : tls_(certs_.server().certFile, certs_.server().keyFile) {
    DownloadLimits limits = TightLimits();
    limits.caFile = certs_.caFile();
    downloader_ = std::make_unique<Downloader>(limits);
  }
  StandInJsonService tls_;
  std::unique_ptr<Downloader> downloader_;
};

struct ProxyCase {
  const char* name;
  const char* variable;
  bool https;
  bool dropping;  // the proxy takes no connections instead of refusing them
  friend void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }
};

// A search for `name` at a host that is not this computer's loopback, which
// goes through a proxy when the environment names one (loopback never
// does); nothing here resolves it, so only a proxy can answer.
HttpRequest Away(bool https, const std::string& name) {
  HttpRequest request;
  request.url = std::string(https ? "https" : "http") + "://service.invalid/search?q=" + name;
  return request;
}

class DeadProxyTest : public ProxyTest, public testing::WithParamInterface<ProxyCase> {};

TEST_P(DeadProxyTest, IsNamedWithoutItsPassword) {
  DroppingPort dropping;
  const int port = GetParam().dropping ? dropping.port() : ClosedPort();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
  environment_.Set(GetParam().variable,
                   "http://user:s3cret@127.0.0.1:" + std::to_string(port));
  const DownloadOutcome outcome = downloader_->Fetch(Away(GetParam().https, "a.example"));
  EXPECT_EQ(outcome.kind, Kind::kProxy) << outcome.detail;
  EXPECT_EQ(outcome.proxy, proxy);
  EXPECT_EQ(outcome.detail.find("s3cret"), std::string::npos) << outcome.detail;
  if (GetParam().dropping) {
    EXPECT_EQ(outcome.limit, std::chrono::seconds(1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadProxyTest,
    testing::Values(ProxyCase{"HttpProxyRefuses", "http_proxy", false, false},
                    ProxyCase{"HttpsProxyRefuses", "https_proxy", true, false},
                    ProxyCase{"UpperHttpsProxyRefuses", "HTTPS_PROXY", true, false},
                    ProxyCase{"AllProxyRefuses", "all_proxy", false, false},
                    ProxyCase{"ProxyTakesNoConnection", "https_proxy", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyTest, NoProxyCoveringTheHostGoesDirect) {
  environment_.Set("http_proxy", "http://127.0.0.1:" + std::to_string(ClosedPort()));
  environment_.Set("no_proxy", "localhost, 127.0.0.1");
  const DownloadOutcome outcome = downloader_->Fetch(Search(service_, "a.example"));
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_EQ(outcome.proxy, "");

  // A refusal is then the server's own.
  HttpRequest closed;
  closed.url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/search?q=a";
  EXPECT_EQ(downloader_->Fetch(closed).kind, Kind::kRefused);
}

// The plain service stands in for a proxy that answers requests itself: it
// reads the name from the full address a proxy is sent.
TEST_F(ProxyTest, AProxyAskingForItsPasswordIsAProxyFailure) {
  service_.Answer("a.example", {407, "who are you?"});
  environment_.Set("http_proxy", service_.Address());
  const DownloadOutcome outcome = downloader_->Fetch(Away(false, "a.example"));
  EXPECT_EQ(outcome.kind, Kind::kProxy);
  EXPECT_EQ(outcome.status, 407);
  EXPECT_EQ(outcome.proxy, service_.Address());
  ASSERT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests()[0].name, "a.example");
}

// A proxy that will not open a tunnel to an HTTPS server answers CONNECT
// with a refusal; the service does not know CONNECT at all.
TEST_F(ProxyTest, AProxyRefusingTheTunnelIsAProxyFailure) {
  environment_.Set("https_proxy", service_.Address());
  const DownloadOutcome outcome = downloader_->Fetch(Away(true, "a.example"));
  EXPECT_EQ(outcome.kind, Kind::kProxy) << outcome.detail;
  EXPECT_GE(outcome.status, 400);
  EXPECT_EQ(outcome.proxy, service_.Address());
}

// A request to this computer's loopback never goes through a proxy, whatever
// the variables say, and so a key in its address never reaches one: the
// proxy, which records every request it sees, sees none; the service gets
// the question direct. A name elsewhere still goes through the proxy.
TEST_F(ProxyTest, LoopbackNeverGoesThroughAProxy) {
  StandInJsonService proxy;
  for (const char* variable : {"http_proxy", "https_proxy", "all_proxy"})
    environment_.Set(variable, proxy.Address());
  for (StandInJsonService* target : {&service_, &tls_}) {
    HttpRequest request = Search(*target, "a.example");
    request.url += "&api_key=k3y";
    const DownloadOutcome outcome = downloader_->Fetch(request);
    EXPECT_TRUE(outcome.ok()) << outcome.detail;
    EXPECT_EQ(outcome.proxy, "");
    ASSERT_EQ(target->Requests().size(), 1u);
  }
  HttpRequest localhost = Search(service_, "b.example");
  localhost.url.replace(localhost.url.find("127.0.0.1"), 9, "localhost");
  EXPECT_TRUE(downloader_->Fetch(localhost).ok());
  EXPECT_TRUE(proxy.Requests().empty());

  EXPECT_EQ(downloader_->Fetch(Away(false, "c.example")).proxy, proxy.Address());
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].name, "c.example");
}

}  // namespace
