/*
 * Builds a search address by joining fixed text around the name, escaped byte by byte first.
 */
#include "lookup/search_address.h"

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string EncodeQueryValue(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so bytes from 0x80 up cannot index kHex negatively: 0xC3 splits into 12 and 3,
  // giving %C3.
  for (unsigned char c : value) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The enclosing quotes stay literal; one inside `domain` becomes %22.
std::string SearchAddress(const std::string& engine, const std::string& domain) {
  return engine + "/search?hl=en&ie=UTF-8&oe=UTF-8&q=" + '"' + EncodeQueryValue(domain) +
         '"' + "&btnG=Google+Search";
}
