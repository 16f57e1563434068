#include "terminal/read_list.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Everything left in `file`; false with errno set when a read fails.
bool ReadAll(std::FILE* file, std::string* text) {
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text->append(buffer, got);
    // fread stops short only at the end or on an error. A terminal's end
    // (Ctrl+D) is not lasting: reading on would wait for more lines.
    if (got < sizeof buffer) break;
  }
  return !std::ferror(file);
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool ReadList(const std::string& path, std::FILE* input, std::string* text,
              std::string* err) {
  text->clear();
  const bool standardInput = path == "-";
  const std::string what = standardInput ? "standard input" : "'" + path + "'";
  std::unique_ptr<std::FILE, CloseFile> opened;
  if (!standardInput) {
    opened.reset(std::fopen(path.c_str(), "rb"));
    if (!opened) {
      *err = "cannot read " + what + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!ReadAll(standardInput ? input : opened.get(), text)) {
    // A folder opens, and fails only here (EISDIR).
    *err = "cannot read " + what + ": " + std::strerror(errno);
    return false;
  }
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (text->starts_with(kByteOrderMark)) text->erase(0, 3);
  return true;
}
