// Reads arbitrary answers of a JSON count source: the first byte picks the
// HTTP status, the rest is the body. Whatever comes, a count needs digits in
// the body, fits below 2^63, and the service's words stay one short line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lookup/json_answer.h"

namespace {

bool IsLineSafe(std::string_view text) {
  std::size_t chars = 0;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars <= kMaxMessageChars && text.find_first_of(' ') != 0 &&
         (text.empty() || text.back() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr long kStatuses[] = {200, 200, 200, 401, 402, 403, 429, 500};
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const JsonReading reading =
      ReadJsonCount(body, "/search_information/total_results", status);

  using Kind = JsonReading::Kind;
  if (reading.kind == Kind::kCount) {
    if (body.find_first_of("0123456789") == std::string_view::npos) std::abort();
    if (reading.count > static_cast<std::uint64_t>(INT64_MAX)) std::abort();
    if (status >= 400) std::abort();
  } else if (reading.count != 0) {
    std::abort();
  }
  if ((status == 401 || status == 403) && reading.kind != Kind::kKeyRefused) std::abort();
  if (status == 402 && reading.kind != Kind::kQuotaUsed) std::abort();
  if (!IsLineSafe(reading.message)) std::abort();
  if (reading.kind == Kind::kErrorMessage && reading.message.empty()) std::abort();
  if ((reading.kind == Kind::kCount || reading.kind == Kind::kNotJson ||
       reading.kind == Kind::kNoCount) &&
      !reading.message.empty())
    std::abort();
  return 0;
}
