/*
 * A map from number to OpenFile is the whole state: a number is in use exactly while it has an
 * entry. Output goes through a stdio stream, while input is read whole at opening and consumed by
 * moving `pos` through the string. A set `out` marks an output file, and reads and writes turn
 * away the wrong kind.
 */
#include "textfiles/file_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textfiles/item_reader.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

void SetError(std::string* err, const std::string& what) {
  if (err) *err = what;
}

}  // namespace

// Gives the lowest free number, 3 when 1, 2 and 4 are in use, but does not reserve it: asked twice
// with no open between, it gives the same one.
int FileService::FreeFile() const {
  for (int n = 1; n <= kMaxFiles; ++n)
    if (!files_.count(n)) return n;
  return 0;
}

bool FileService::Claim(int number, std::string* err) const {
  if (number < 1 || number > kMaxFiles) {
    SetError(err, "file number " + std::to_string(number) + " is out of range");
    return false;
  }
  if (files_.count(number)) {
    SetError(err, "file number " + std::to_string(number) + " is already in use");
    return false;
  }
  return true;
}

bool FileService::OpenForOutput(int number, const std::string& path, std::string* err) {
  // Checked before fopen, which would otherwise empty a file for a number that cannot be used.
  if (!Claim(number, err)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    SetError(err, Reason(errno));
    return false;
  }
  OpenFile& file = files_[number];
  file.path = path;
  file.out.reset(f);
  return true;
}

bool FileService::OpenForInput(int number, const std::string& path, std::string* err,
                               std::string storage) {
  if (!Claim(number, err)) return false;
  std::unique_ptr<std::FILE, CloseFile> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    SetError(err, Reason(errno));
    return false;
  }
  // One read of the size the file has, then more for whatever grew meanwhile.
  // What the storage held is overwritten, not cleared first.
  std::string content = std::move(storage);
  struct stat st;
  if (::fstat(::fileno(f.get()), &st) == 0 && st.st_size > 0)
    content.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = std::fread(content.data(), 1, content.size(), f.get());
  // Cuts off what the storage still held: an empty file with 5000 old bytes in storage skips the
  // resize above, reads 0 and ends at 0.
  content.resize(got);
  char buffer[1 << 16];
  while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
    content.append(buffer, got);
  // fread gives 0 at the end and on failure alike; ferror tells them apart.
  if (std::ferror(f.get())) {
    SetError(err, Reason(errno));
    return false;
  }
  OpenFile& file = files_[number];
  file.path = path;
  file.in = std::move(content);
  return true;
}

bool FileService::WriteLine(int number, std::string_view text, std::string* err) {
  auto it = files_.find(number);
  if (it == files_.end() || !it->second.out) {
    SetError(err, "file number " + std::to_string(number) + " is not open for output");
    return false;
  }
  std::FILE* f = it->second.out.get();
  // Success means stdio took the bytes; a full disk may show only at Close.
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
      std::fwrite("\r\n", 1, 2, f) != 2) {
    SetError(err, Reason(errno));
    return false;
  }
  return true;
}

// At the end it still returns true, with an empty item, so loops must ask AtEnd.
bool FileService::ReadItem(int number, std::string_view* item) {
  auto it = files_.find(number);
  if (it == files_.end() || it->second.out) return false;
  *item = ReadNextItem(it->second.in, &it->second.pos);
  return true;
}

bool FileService::AtEnd(int number) const {
  auto it = files_.find(number);
  if (it == files_.end() || it->second.out) return true;
  return it->second.pos >= it->second.in.size();
}

std::string FileService::TakeContent(int number) {
  auto it = files_.find(number);
  if (it == files_.end() || it->second.out) return {};
  OpenFile& file = it->second;
  std::string content = std::move(file.in);
  // With `a,b` and `pos` 2, only b is handed over. Views that ReadItem gave no longer hold after
  // this.
  if (file.pos > 0) content.erase(0, file.pos);
  file.in.clear();
  file.pos = 0;
  return content;
}

bool FileService::Close(int number, std::string* err) {
  auto it = files_.find(number);
  if (it == files_.end()) return true;
  bool ok = true;
  if (it->second.out) {
    // Released so that erasing the entry does not close the stream a second time.
    std::FILE* f = it->second.out.release();
    if (std::fflush(f) != 0 || std::ferror(f)) {
      SetError(err, Reason(errno));
      ok = false;
    }
    // fclose runs even after a failed flush; `ok` keeps the first reason from being overwritten.
    if (std::fclose(f) != 0 && ok) {
      SetError(err, Reason(errno));
      ok = false;
    }
  }
  files_.erase(it);
  return ok;
}

void FileService::CloseAll() { files_.clear(); }

bool FileService::Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool FileService::Delete(const std::string& path, std::string* err) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  SetError(err, Reason(errno));
  return false;
}
