// Reads arbitrary bytes item by item: every read must move forward, stay
// inside the text, and yield no unquoted separator; and joining the text in
// one sweep must give the items read one by one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textfiles/item_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  std::size_t reads = 0;
  std::string joined;
  do {
    const std::size_t before = pos;
    const bool quoted = text.find_first_not_of(' ', before) != std::string_view::npos &&
                        text[text.find_first_not_of(' ', before)] == '"';
    const std::string_view item = ReadNextItem(text, &pos);
    if (pos > size || (pos == before && before < size)) std::abort();
    if (item.data() < text.data() || item.data() + item.size() > text.data() + size)
      std::abort();
    if (!quoted && item.find_first_of(",\r\n") != std::string_view::npos) std::abort();
    if (!quoted && !item.empty() && (item.front() == ' ' || item.back() == ' '))
      std::abort();
    if (++reads > size + 1) std::abort();
    joined += item;
  } while (pos < size);
  std::string sweep(text);
  JoinItems(sweep);
  if (sweep != joined) std::abort();
  return 0;
}
