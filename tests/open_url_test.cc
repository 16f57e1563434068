#include "web/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/test_util.h"

namespace {

// Puts a stand-in xdg-open first on PATH that records its arguments.
class OpenUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    WriteWholeFile("xdg-open",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                   "\"$(dirname \"$0\")/args.tmp\"\nmv \"$(dirname \"$0\")/args.tmp\" "
                   "\"$(dirname \"$0\")/args\"\n");
    std::filesystem::permissions("xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (dir_.path() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  std::string WaitForArgs() {
    for (int i = 0; i < 200 && !std::filesystem::exists("args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadWholeFile("args");
  }

  ScopedWorkDir dir_;
  std::string oldPath_;
};

TEST_F(OpenUrlTest, PassesTheUrlAsOneArgumentWithNoShell) {
  const std::string url = "http://h/search?q=\"a b\"&x=$(touch pwned);`id`";
  ASSERT_TRUE(OpenUrl(url, kShowDefault, 0));
  EXPECT_EQ(WaitForArgs(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The opener was reaped: no child, zombie or not, is left.
  std::string children;
  for (int i = 0; i < 200; ++i) {
    children.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      children += ReadWholeFile((task.path() / "children").string());
    if (children.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(children, "");
}

TEST_F(OpenUrlTest, MissingOpenerIsReported) {
  setenv("PATH", "/nonexistent", 1);
  std::string err;
  EXPECT_FALSE(OpenUrl("http://h/", kShowDefault, 0, &err));
  EXPECT_NE(err.find("xdg-open"), std::string::npos);
}

}  // namespace
