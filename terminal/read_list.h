#pragma once

#include <cstdio>
#include <string>

// Reads the whole list a batch run is given: the file `path`, or `input`
// (standard input) when `path` is "-". A UTF-8 byte-order mark at the start
// is dropped, since a paste never holds one. False, with one line naming
// what could not be read and why in *err, when it cannot be read.
bool ReadList(const std::string& path, std::FILE* input, std::string* text,
              std::string* err);
