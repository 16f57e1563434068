#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/web_operations.h"

// Makes a fresh folder, changes into it for the life of the object, and
// removes it with all it holds afterwards: the scratch files of the code under
// test land there.
class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  const std::string& path() const { return path_; }
  // Names of the files the folder holds, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
  std::string previous_;
};

// A loopback port on which nothing listens: connections to it are refused.
int ClosedPort();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// Points the lookup at `engine` (scheme, host and port) and `web` for the
// life of the object; afterwards the real ones again, with the kept-alive
// connection to the test engine closed so that it can shut down at once.
class ScopedLookupSetup {
 public:
  ScopedLookupSetup(const std::string& engine, WebOperations* web);
  ~ScopedLookupSetup();
};

// Real downloads, recorded browser hand-offs.
class FakeBrowser : public WebOperations {
 public:
  bool DownloadUrlToFile(const std::string& url, const std::string& localFile,
                         std::string* err) override;
  bool OpenUrl(const std::string& target, std::int16_t showCommand,
               std::int32_t ownerWindow, std::string* err) override;

  std::vector<std::string> opened;
  std::vector<std::string> downloaded;
  std::vector<int> showCommands;
};
