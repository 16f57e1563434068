#pragma once

#include <string>
#include <string_view>

class FileService;

// Writes `value` and one line end (CR LF) to `path`, creating the file or
// emptying it first, then closes every open file of `files`, not only its
// own. False, with the reason in *err, when the file cannot be created or
// written.
bool SaveTextFile(FileService& files, const std::string& path, std::string_view value,
                  std::string* err = nullptr);

// Reads `path` item by item (see item_reader.h) and sets `result` to all its
// items joined with no separator, so commas and line ends never reach it. A
// missing or empty file gives the empty text. Closes only its own file.
void ReadFileItems(FileService& files, const std::string& path, std::string& result);
