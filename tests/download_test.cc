#include "web/download.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "lookup/lookup_failure.h"
#include "tests/engine_faults.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"

namespace {

using Kind = EngineAnswer::Kind;
using Clock = std::chrono::steady_clock;

// Short limits, and a 1 MB page at most.
DownloadLimits TightLimits() {
  DownloadLimits limits = ShortLimits();
  limits.maxBytes = 1 << 20;
  return limits;
}

// Members are destroyed in reverse order, so the downloader goes before the engine it talks to,
// and the work directory outlasts both.
class DownloadTest : public testing::Test {
 protected:
  std::string Search(const std::string& name) {
    // The %22 pair puts the name in double quotes within the query. The name is not escaped, so it
    // must contain only characters that may stand in a URL.
    return engine_.Address() + "/search?q=%22" + name + "%22";
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  Downloader downloader_{TightLimits()};
  // True for a complete download; otherwise err_ says why, as the user reads it.
  bool Ok(const DownloadOutcome& outcome) {
    // Set on success too, so err_ describes the latest call only and must be read before the next
    // one.
    err_ = Describe(outcome);
    return outcome.ok();
  }
  std::string err_;
};

TEST_F(DownloadTest, WritesThePageAndReusesTheConnection) {
  engine_.AnswerPage("a.example", "7");
  ASSERT_TRUE(Ok(downloader_.Download(Search("a.example"), "page.html"))) << err_;
  EXPECT_EQ(ReadWholeFile("page.html"), StandInEngine::ResultPage("a.example", "7"));
  ASSERT_TRUE(Ok(downloader_.Download(Search("b.example"), "page.html"))) << err_;
  EXPECT_EQ(downloader_.LastNewConnections(), 0);
  const auto ports = engine_.RequestPorts();
  ASSERT_EQ(ports.size(), 2u);
  // The port is the client's end of the connection, so equal ports confirm from the engine's side
  // that both requests shared one.
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(dir_.FileNames(), std::vector<std::string>{"page.html"});
}

// GnuTLS, which libcurl brings along, looks for this hook in the program
// before its own and, finding it, skips setting itself up.
TEST(CurlOnDemandTest, TheProgramExportsTheHookThatSparesGnuTlsItsSettingUp) {
  using Hook = int (*)();
  // dlsym sees only dynamic symbols, so a hook that is linked in but not exported would give null
  // here.
  const auto hook = reinterpret_cast<Hook>(dlsym(RTLD_DEFAULT, "_gnutls_global_init_skip"));
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook(), 1);
}

TEST_F(DownloadTest, FollowsARedirect) {
  engine_.Answer("moved.example", {Kind::kRedirect, "", 302, "", "/page/moved"});
  // The page saved must be the one at the redirect's target.
  ASSERT_TRUE(Ok(downloader_.Download(Search("moved.example"), "page.html"))) << err_;
  EXPECT_EQ(ReadWholeFile("page.html"), StandInEngine::ResultPage("moved", "42"));
}

// The faults that fail the download itself.
std::vector<EngineFault> DownloadFaults() {
  std::vector<EngineFault> faults;
  for (EngineFault& f : EngineFaults(0))
    if (f.downloadFails) faults.push_back(std::move(f));
  return faults;
}

// DownloadTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DownloadFailureTest : public DownloadTest,
                            public testing::WithParamInterface<EngineFault> {};

// Each failure leaves the earlier page exactly as it was, and no part file.
TEST_P(DownloadFailureTest, FailsWithAReasonAndKeepsTheOldFile) {
  WriteWholeFile("page.html", "earlier page");
  engine_.Answer("bad.example", GetParam().answer);
  const auto start = Clock::now();
  EXPECT_FALSE(Ok(downloader_.Download(Search("bad.example"), "page.html")));
  // Bounds the faults that hang as well: the short limits have to end them.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_NE(err_.find(GetParam().why), std::string::npos) << err_;
  EXPECT_EQ(ReadWholeFile("page.html"), "earlier page");
  EXPECT_EQ(dir_.FileNames(), std::vector<std::string>{"page.html"});
}

// The fault names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, DownloadFailureTest, testing::ValuesIn(DownloadFaults()),
                         [](const auto& info) { return info.param.name; });

TEST_F(DownloadTest, ARefusalCarriesItsStatusAndRetryAfter) {
  engine_.Answer("busy.example",
                 {Kind::kRaw, "", 429, "later", "", {{"Retry-After", "7"}}});
  const DownloadOutcome outcome =
      downloader_.Download(Search("busy.example"), "page.html");
  EXPECT_EQ(outcome.kind, DownloadOutcome::Kind::kHttpStatus);
  EXPECT_EQ(outcome.status, 429);
  EXPECT_EQ(outcome.retryAfter, std::chrono::seconds(7));
  // The same downloader now gets a refusal without the header, so the earlier 7 seconds must not
  // carry over.
  engine_.Answer("busy.example", {Kind::kRaw, "", 503, "later"});
  EXPECT_EQ(downloader_.Download(Search("busy.example"), "page.html").retryAfter,
            std::nullopt);
}

TEST_F(DownloadTest, AShorterPageReplacesALongerOneWhole) {
  engine_.SetPageSize(20000);
  ASSERT_TRUE(Ok(downloader_.Download(Search("long.example"), "page.html"))) << err_;
  // The second page is far shorter than the first, so overwriting in place without truncating
  // would leave a tail of the old one.
  engine_.SetPageSize(0);
  engine_.AnswerPage("short.example", "3");
  ASSERT_TRUE(Ok(downloader_.Download(Search("short.example"), "page.html"))) << err_;
  EXPECT_EQ(ReadWholeFile("page.html"), StandInEngine::ResultPage("short.example", "3"));
}

TEST_F(DownloadTest, ALinkPlantedAtThePageFileIsNotFollowed) {
  WriteWholeFile("elsewhere", "the user's file");
  ASSERT_EQ(::symlink("elsewhere", "page.html"), 0);
  // Unlike WriteFileWhole, which replaces a link, a download to one fails.
  EXPECT_FALSE(Ok(downloader_.Download(Search("a.example"), "page.html")));
  EXPECT_NE(err_.find("could not write the page file"), std::string::npos) << err_;
  EXPECT_EQ(ReadWholeFile("elsewhere"), "the user's file");
}

TEST_F(DownloadTest, RefusedConnection) {
  EXPECT_FALSE(Ok(downloader_.Download(
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", "page.html")));
  EXPECT_EQ(err_, "the engine refused the connection");
  EXPECT_TRUE(dir_.FileNames().empty());
}

TEST_F(DownloadTest, OnlyWebSchemesAreFetched) {
  // The file exists and can be read, so the failure comes from the scheme and not from a missing
  // file.
  WriteWholeFile("secret.txt", "secret");
  EXPECT_FALSE(
      Ok(downloader_.Download("file://" + dir_.path() + "/secret.txt", "page.html")));
  EXPECT_TRUE(dir_.FileNames() == std::vector<std::string>{"secret.txt"});
}

TEST_F(DownloadTest, AbortStopsAStalledDownloadAndLaterOnesUntilCleared) {
  engine_.Answer("slow.example", {Kind::kStall});
  DownloadLimits patient = TightLimits();
  // With 30 seconds for both limits, only Abort can end the download within the 2.5 seconds
  // allowed below.
  patient.stallTime = std::chrono::seconds(30);
  patient.totalTimeout = std::chrono::milliseconds(30000);
  Downloader downloader(patient);
  // The thread holds a reference to the local downloader, so it is joined before anything can
  // destroy that object.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    downloader.Abort();
  });
  const auto start = Clock::now();
  EXPECT_FALSE(Ok(downloader.Download(Search("slow.example"), "page.html")));
  stopper.join();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(err_, "stopped");
  // The abort is sticky: even a name the engine would answer at once fails until ClearAbort.
  EXPECT_FALSE(Ok(downloader.Download(Search("a.example"), "page.html")));
  const auto waited = Clock::now();
  EXPECT_FALSE(downloader.Wait(std::chrono::seconds(10)));  // a wait ends too
  EXPECT_LT(Clock::now() - waited, std::chrono::milliseconds(100));
  downloader.ClearAbort();
  // Wait returns true when the full time passed and false when an abort cut it short.
  EXPECT_TRUE(downloader.Wait(std::chrono::milliseconds(1)));
  EXPECT_TRUE(Ok(downloader.Download(Search("a.example"), "page.html"))) << err_;
}

TEST_F(DownloadTest, UnwritableFolderIsAFailureNotACrash) {
  EXPECT_FALSE(Ok(downloader_.Download(Search("a.example"), "no-such-folder/page.html")));
  EXPECT_NE(err_.find("could not write the page file"), std::string::npos) << err_;
}

}  // namespace
