#include "tests/test_util.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lookup/result_count.h"
#include "lookup/search_address.h"
#include "platform/download.h"
#include "tests/stand_in_engine.h"

namespace fs = std::filesystem;

ScopedWorkDir::ScopedWorkDir() {
  std::string pattern = (fs::temp_directory_path() / "brevantor-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  // Give back write permission a test may have taken away, then remove.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> ScopedWorkDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int ClosedPort() {
  StandInEngine gone;
  return gone.port();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FakeBrowser::DownloadUrlToFile(const std::string& url, const std::string& localFile,
                                    std::string* err) {
  downloaded.push_back(url);
  return ::DownloadUrlToFile(url, localFile, err);
}

bool FakeBrowser::OpenUrl(const std::string& target, std::int16_t showCommand,
                          std::int32_t, std::string*) {
  opened.push_back(target);
  showCommands.push_back(showCommand);
  return true;
}

ScopedLookupSetup::ScopedLookupSetup(const std::string& engine, WebOperations* web) {
  SetLookupEngine(engine);
  SetLookupWebOperations(web);
}

ScopedLookupSetup::~ScopedLookupSetup() {
  SetLookupWebOperations(nullptr);
  SetLookupEngine(kGoogleEngine);
  TheDownloader().Disconnect();
}
