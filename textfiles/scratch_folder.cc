/*
 * Picks a parent folder from the environment, makes a uniquely named folder in it and moves the
 * process there; the destructor moves back and deletes it. The working directory belongs to the
 * whole process, so relative paths in other threads shift too. Of several live objects the last
 * made must go first, or the process does not end where it began.
 */
#include "textfiles/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// An unset variable and an empty one both come back as the empty text.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<ScratchFolder> ScratchFolder::Make(std::string* err) {
  std::string parent = Env("XDG_RUNTIME_DIR");
  if (!IsFolder(parent)) {
    const std::string cache = Env("XDG_CACHE_HOME");
    const std::string home = Env("HOME");
    if (cache.empty() && home.empty()) {
      if (err) *err = "neither XDG_RUNTIME_DIR nor HOME is set";
      return std::nullopt;
    }
    // With only HOME=/home/u set this gives /home/u/.cache/brevantor.
    parent = (cache.empty() ? home + "/.cache" : cache) + "/brevantor";
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      if (err) *err = "cannot make " + parent + ": " + ec.message();
      return std::nullopt;
    }
  }
  return MakeIn(parent, err);
}

std::optional<ScratchFolder> ScratchFolder::MakeIn(const std::string& parent,
                                                   std::string* err) {
  std::string pattern = parent + "/brevantor-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes it readable by the user alone.
  if (!::mkdtemp(name.data())) {
    if (err) *err = "cannot make a folder in " + parent + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string path(name.data());
  std::error_code ec;
  // Must be read before chdir; if it fails, the destructor returns to "/" instead.
  const std::filesystem::path previous = std::filesystem::current_path(ec);
  if (::chdir(path.c_str()) != 0) {
    if (err) *err = "cannot work in " + path + ": " + std::strerror(errno);
    ::rmdir(path.c_str());
    return std::nullopt;
  }
  return ScratchFolder(path, ec ? std::string("/") : previous.string());
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::move(other.path_)), previous_(std::move(other.previous_)) {
  // A moved-from string need not be empty, and a leftover path would make the old object's
  // destructor delete the folder still in use.
  other.path_.clear();
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  // Leave before removing: a process should not sit in a folder that is
  // gone. The folder it came from may be gone itself.
  if (::chdir(previous_.c_str()) != 0 && ::chdir("/") != 0) {
  }
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor; the result is ignored.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}
