#pragma once

#include <string>

// A pasted list of `count` names, one a line: "name0.com", "name1.com", ...
inline std::string Names(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "name" + std::to_string(i) + ".com\n";
  return text;
}
