#include "textfiles/text_files.h"

#include "textfiles/file_service.h"
#include "textfiles/item_reader.h"

bool SaveTextFile(FileService& files, const std::string& path, const std::string& value,
                  std::string* err) {
  const int number = files.FreeFile();
  bool ok = number != 0;
  if (!ok && err) *err = "too many open files";
  ok = ok && files.OpenForOutput(number, path, err);
  ok = ok && files.WriteLine(number, value, err);
  // Close our own file first: only its close can tell whether the write
  // really reached the disk.
  if (number != 0 && !files.Close(number, err)) ok = false;
  files.CloseAll();
  return ok;
}

void ReadFileItems(FileService& files, const std::string& path, std::string& result) {
  result.clear();
  const int number = files.FreeFile();
  if (number == 0 || !files.OpenForInput(number, path, nullptr)) return;
  // The item loop runs over the file's content directly: a page has tens of
  // thousands of items, and this is the same reading ReadItem does.
  const std::string_view content = files.Content(number);
  result.reserve(content.size());
  std::size_t pos = 0;
  do {
    result += ReadNextItem(content, &pos);
  } while (pos < content.size());
  files.Close(number);
}
