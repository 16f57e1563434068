#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Numbered sequential text files in the working directory: a number is taken
// with FreeFile(), a file is opened under it, used, and the number is given
// back by closing. One table holds the open files of whoever owns it (a run
// owns one); it is used from one thread only.
class FileService {
 public:
  FileService() = default;
  FileService(const FileService&) = delete;
  FileService& operator=(const FileService&) = delete;

  // A number not in use, from 1 to kMaxFiles, or 0 when every number is taken.
  int FreeFile() const;

  // Opens `path` under `number` for output: a missing file is created, an
  // existing one emptied. False, with the reason in *err, when the number is
  // invalid or in use, or the file cannot be created.
  bool OpenForOutput(int number, const std::string& path, std::string* err);

  // Opens `path` under `number` for reading items. A missing or unreadable file
  // is an error; an empty one is not. The whole file is read at once, into
  // `storage` when one is given: a reader of many pages hands back the
  // string of the last one (see TakeContent), and its memory is reused
  // rather than a fresh one allocated and cleared.
  bool OpenForInput(int number, const std::string& path, std::string* err,
                    std::string storage = {});

  // Writes `text` and a line end (CR LF) to a file open for output.
  bool WriteLine(int number, std::string_view text, std::string* err);

  // Reads the next item (see item_reader.h) of a file open for input. False
  // only when `number` is not open for input. The item points into the
  // file's content and is valid until the file is closed.
  bool ReadItem(int number, std::string_view* item);

  // True once every byte of the file under `number` has been consumed, and
  // for a number that is not open for input (so that read loops end).
  bool AtEnd(int number) const;

  // Closes the file under `number`. For a file open for output, false with the
  // reason when what was written could not be flushed to disk.
  bool Close(int number, std::string* err = nullptr);
  void CloseAll();
  int OpenCount() const { return static_cast<int>(files_.size()); }
  // Hands over the whole unread content of the file open for input under
  // `number` (empty for any other); the file is then at its end.
  std::string TakeContent(int number);

  static bool Exists(const std::string& path);
  // Deletes `path`; a file that is already gone is not an error.
  static bool Delete(const std::string& path, std::string* err = nullptr);

  static constexpr int kMaxFiles = 255;

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  struct OpenFile {
    std::string path;
    std::unique_ptr<std::FILE, CloseFile> out;  // set for output files
    std::string in;                             // whole content of input files
    std::size_t pos = 0;
  };

  bool Claim(int number, std::string* err) const;

  std::map<int, OpenFile> files_;
};
