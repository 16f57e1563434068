#include "textfiles/text_files.h"

#include "textfiles/file_service.h"
#include "textfiles/item_reader.h"

bool SaveTextFile(FileService& files, const std::string& path, std::string_view value,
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
  const int number = files.FreeFile();
  // The file is read into the last page's memory and joined where it lies:
  // a page takes no second copy, and no fresh memory to clear.
  if (number == 0 || !files.OpenForInput(number, path, nullptr, std::move(result))) {
    result.clear();
    return;
  }
  result = files.TakeContent(number);
  files.Close(number);
  JoinItems(result);
}
