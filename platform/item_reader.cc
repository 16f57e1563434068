/*
 * Cuts a text into items, one per call, with *pos carrying the place between calls. An item ends
 * at a comma or line end, and blanks around it are dropped unless quotes enclose them. A separator
 * closing the text brings *pos to its size.
 */
#include "platform/item_reader.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Consumes the separator at *pos, if any: a comma, LF, CR or CR LF.
void SkipSeparator(std::string_view text, std::size_t* pos) {
  if (*pos >= text.size()) return;
  const char c = text[*pos];
  ++*pos;
  // Left unread, this LF would give an empty item of its own.
  if (c == '\r' && *pos < text.size() && text[*pos] == '\n') ++*pos;
}

}  // namespace

void ReadNextItem(std::string_view text, std::size_t* pos, std::string* item) {
  std::size_t p = *pos;
  while (p < text.size() && text[p] == ' ') ++p;

  if (p < text.size() && text[p] == '"') {
    const std::size_t start = p + 1;
    std::size_t close = text.find('"', start);
    if (close == std::string_view::npos) {
      // An unclosed quote takes all the rest.
      item->assign(text.substr(start));
      *pos = text.size();
      return;
    }
    item->assign(text.substr(start, close - start));
    p = close + 1;
    while (p < text.size() && text[p] != ',' && !IsLineEnd(text[p])) ++p;
    SkipSeparator(text, &p);
    *pos = p;
    return;
  }

  const std::size_t start = p;
  while (p < text.size() && text[p] != ',' && !IsLineEnd(text[p])) ++p;
  std::size_t end = p;
  while (end > start && text[end - 1] == ' ') --end;
  item->assign(text.substr(start, end - start));
  SkipSeparator(text, &p);
  *pos = p;
}
