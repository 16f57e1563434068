/*
 * Checks that ScratchFolder makes a folder of its own, moves the process into it, and undoes both
 * when the object goes. Environment variables belong to the whole process, so the tests steer them
 * through ScopedEnv, which puts the old values back.
 */
#include "textfiles/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable, or unsets it, for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv may invalidate the pointer from getenv. If the
    // variable was unset, old_ stays empty and the destructor unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Not copied: the text must outlive the object, as string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ScratchFolder, EachCopyWorksInAFolderOfItsOwnThatGoesWithIt) {
  ScopedWorkDir home;
  fs::create_directory("runtime");
  const std::string runtime = home.path() + "/runtime";
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
  WriteWholeFile("domains.dat", "the user's own list");
  std::string first, second, err;
  {
    auto a = ScratchFolder::Make(&err);
    ASSERT_TRUE(a) << err;
    first = a->path();
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(runtime));
    EXPECT_EQ(fs::current_path(), fs::path(first));
    // A relative name, so this lands in the scratch folder; the list in home must keep its own
    // text.
    WriteWholeFile("domains.dat", "scratch");
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
    {
      auto b = ScratchFolder::Make(&err);
      ASSERT_TRUE(b) << err;
      second = b->path();
      EXPECT_NE(first, second);
    }
    EXPECT_FALSE(fs::exists(second));
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(fs::current_path(), fs::path(home.path()));
  EXPECT_EQ(ReadWholeFile("domains.dat"), "the user's own list");
}

TEST(ScratchFolder, WithoutARuntimeFolderItUsesTheCacheFolder) {
  ScopedWorkDir home;
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  ScopedEnv env("HOME", home.path().c_str());
  std::string err;
  auto folder = ScratchFolder::Make(&err);
  ASSERT_TRUE(folder) << err;
  EXPECT_EQ(fs::path(folder->path()).parent_path(),
            fs::path(home.path() + "/.cache/brevantor"));
}

TEST(ScratchFolder, AFolderThatCannotBeMadeSaysWhy) {
  std::string err;
  // The parent folder is missing, so the call fails and err carries the system's reason.
  EXPECT_FALSE(ScratchFolder::MakeIn("/nonexistent/place", &err));
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;
}

}  // namespace
