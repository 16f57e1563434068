/*
 * Runs OpenUrl against a shell script named xdg-open, placed first on PATH, and checks what the
 * script received and what was reported back. The fixture writes the script into its work
 * directory, and EndWith can append an exit status or signal before OpenUrl is called. Arguments
 * come back through the file args, failures through a callback that another thread may run, so
 * Reports guards them with a mutex. PATH is process-wide, so TearDown puts the old value back
 * after each test.
 */
#include "web/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/test_util.h"

namespace {

// Puts a stand-in xdg-open first on PATH that records its arguments.
class OpenUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    // getenv gives null for an unset variable, which a std::string must not be built from.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The arguments are written to args.tmp and then renamed, so a test polling for args never
    // reads a half-written file.
    WriteWholeFile("xdg-open",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                   "\"$(dirname \"$0\")/args.tmp\"\nmv \"$(dirname \"$0\")/args.tmp\" "
                   "\"$(dirname \"$0\")/args\"\n");
    std::filesystem::permissions("xdg-open", std::filesystem::perms::owner_all);
    // The old PATH stays behind the work directory because the script itself needs dirname and mv.
    setenv("PATH", (dir_.path() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  // Makes the stand-in end with `ending` (a line of shell) once it has
  // recorded its arguments.
  void EndWith(const std::string& ending) {
    std::string script = ReadWholeFile("xdg-open");
    // The ending goes after the mv, so args exists even when the script then fails or kills
    // itself.
    WriteWholeFile("xdg-open", script + ending + "\n");
  }

  std::string WaitForArgs() {
    // Polls for at most about 2 s (200 times 10 ms), as OpenUrl may return before the script has
    // run.
    for (int i = 0; i < 200 && !std::filesystem::exists("args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadWholeFile("args");
  }

  ScopedWorkDir dir_;
  std::string oldPath_;
};

TEST_F(OpenUrlTest, PassesTheUrlAsOneArgumentWithNoShell) {
  // A shell would split this at the space, & and ; and run both touch and id. Passed as one
  // argument, it gives exactly one line in args.
  const std::string url = "http://h/search?q=\"a b\"&x=$(touch pwned);`id`";
  ASSERT_TRUE(OpenUrl(url));
  EXPECT_EQ(WaitForArgs(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The opener was reaped: no child, zombie or not, is left.
  std::string children;
  // A child is listed under the thread that started it until it is waited for, so every thread is
  // read, repeatedly, while the reaping catches up.
  for (int i = 0; i < 200; ++i) {
    children.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      children += ReadWholeFile((task.path() / "children").string());
    if (children.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(children, "");
}

// Whatever the reaping thread reports, kept for the test's thread. Shared,
// since the thread may outlive the call that started it.
struct Reports {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> whys;

  static std::function<void(const std::string&)> Into(std::shared_ptr<Reports> reports) {
    return [reports](const std::string& why) {
      std::lock_guard<std::mutex> lock(reports->mutex);
      reports->whys.push_back(why);
      reports->cv.notify_all();
    };
  }
  std::vector<std::string> WaitForOne() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a report that came before the wait began; after 10 s without one, the
    // list returned is empty.
    cv.wait_for(lock, std::chrono::seconds(10), [this] { return !whys.empty(); });
    return whys;
  }
};

struct Ending {
  const char* name;
  const char* line;  // how the stand-in ends
  const char* words;
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

class OpenerFailureTest : public OpenUrlTest,
                          public testing::WithParamInterface<Ending> {};

TEST_P(OpenerFailureTest, IsReportedInPlainWords) {
  EndWith(GetParam().line);
  auto reports = std::make_shared<Reports>();
  std::string err;
  ASSERT_TRUE(OpenUrl("http://h/", &err, Reports::Into(reports))) << err;
  const auto whys = reports->WaitForOne();
  ASSERT_EQ(whys.size(), 1u);
  EXPECT_NE(whys[0].find(GetParam().words), std::string::npos) << whys[0];
}

// Status 9 and SIGKILL, which is signal 9, must give different words.
INSTANTIATE_TEST_SUITE_P(
    Endings, OpenerFailureTest,
    testing::Values(Ending{"Syntax", "exit 1", "did not understand"},
                    Ending{"NotFound", "exit 2", "found nothing"},
                    Ending{"NoTool", "exit 3", "no program was found"},
                    Ending{"ActionFailed", "exit 4", "failed"},
                    Ending{"OtherStatus", "exit 9", "ended with status 9"},
                    Ending{"Killed", "kill -KILL $$", "killed by signal SIGKILL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenUrlTest, ASuccessIsNotReported) {
  EndWith("exit 0");
  auto reports = std::make_shared<Reports>();
  ASSERT_TRUE(OpenUrl("http://h/", nullptr, Reports::Into(reports)));
  // Once args is there the script has started, so the pause below is not spent waiting for its
  // launch.
  WaitForArgs();
  // Nothing comes, so there is nothing to wait for but a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard<std::mutex> lock(reports->mutex);
  EXPECT_TRUE(reports->whys.empty());
}

TEST_F(OpenUrlTest, MissingOpenerIsReported) {
  // Replaces PATH entirely, so neither the script nor an installed xdg-open can be found.
  setenv("PATH", "/nonexistent", 1);
  std::string err;
  auto reports = std::make_shared<Reports>();
  EXPECT_FALSE(OpenUrl("http://h/", &err, Reports::Into(reports)));
  EXPECT_NE(err.find("xdg-open"), std::string::npos);
  std::lock_guard<std::mutex> lock(reports->mutex);
  EXPECT_TRUE(reports->whys.empty());  // told once, by the return value
}

}  // namespace
