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
  // A page is joined where it was read: one copy of it, not two.
  result = files.TakeContent(number);
  files.Close(number);
  JoinItems(result);
}
