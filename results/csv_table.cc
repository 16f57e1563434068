#include "results/csv_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

bool NeedsQuotes(std::string_view cell) {
  if (cell.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  if (cell.empty()) return false;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  return isBlank(cell.front()) || isBlank(cell.back());
}

void AppendCell(std::string& out, std::string_view cell) {
  if (!NeedsQuotes(cell)) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// mkstemp makes its file readable by the owner alone; a table the user saves
// should get what any other new file of theirs gets. The umask can only be
// read without changing it through /proc; where that is missing the file
// keeps the owner-only permissions, which is the safe side.
bool GiveNewFilePermissions(int fd) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Umask:") {
      std::string value;
      status >> value;
      const mode_t mask = static_cast<mode_t>(std::strtoul(value.c_str(), nullptr, 8));
      return ::fchmod(fd, 0666 & ~mask) == 0;
    }
    status.ignore(4096, '\n');
  }
  return true;
}

bool WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself last through a power cut. The new content is in
// place by now whatever this does, so a folder that cannot be flushed is no
// reason to report the write as failed.
void FlushFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool Fail(std::string* err, const std::string& path, const char* what, int error) {
  if (err)
    *err = "cannot " + std::string(what) + " " + path + ": " + std::strerror(error);
  return false;
}

}  // namespace

std::string GuardFormula(std::string cell) {
  if (!cell.empty() &&
      std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos)
    cell.insert(cell.begin(), '\'');
  return cell;
}

std::string CsvTable(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      AppendCell(out, GuardFormula(row[i]));
    }
    out += "\r\n";
  }
  return out;
}

bool WriteFileWhole(const std::string& path, const std::string& content,
                    std::string* err) {
  std::string temp = path + ".XXXXXX";
  // mkstemp with close-on-exec, so that a browser started meanwhile does not
  // hold the file open.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(err, path, "create a file beside", errno);
  const char* what = nullptr;
  if (!GiveNewFilePermissions(fd))
    what = "set the permissions of";
  else if (!WriteAll(fd, content))
    what = "write";
  else if (::fsync(fd) != 0)
    what = "flush";
  int error = errno;
  // close can report a write the disk refused only now (NFS, full quota).
  if (::close(fd) != 0 && !what) {
    what = "write";
    error = errno;
  }
  if (!what && ::rename(temp.c_str(), path.c_str()) != 0) {
    what = "replace";
    error = errno;
  }
  if (what) {
    ::unlink(temp.c_str());
    return Fail(err, path, what, error);
  }
  FlushFolderOf(path);
  return true;
}
