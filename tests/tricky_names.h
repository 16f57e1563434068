#pragma once

#include <string>
#include <vector>

// Names that put a request's encoding to the test: each must reach the
// service as exactly the quoted name, whatever the request is written in.
struct TrickyName {
  const char* label;
  std::string name;
};

inline std::vector<TrickyName> TrickyNames() {
  return {
      {"Plain", "example.com"},
      {"Quote", "a\"b.example"},
      {"Backslash", "a\\b.example"},
      // Followed by hex digits, so a second decoding would change it.
      {"Percent", "100%41.example"},
      {"Plus", "a+b.example"},
      {"Control", std::string("a\x01") + "b\tc.example"},
      {"NonAscii", "b\u00fccher.\u65e5\u672c"},
      {"AllTogether", "\"%2B+\\\x7f\u00e9\""},
      // A placeholder's text is never read again: no key comes of it.
      {"Placeholder", "{key}{query}.example"},
  };
}
