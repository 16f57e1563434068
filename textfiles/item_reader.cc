#include "textfiles/item_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Index of the first comma, CR or LF at or after `p`, or the text's size.
// Pages are read through here byte by byte, so this is the reader's hot loop.
std::size_t FindSeparator(std::string_view text, std::size_t p) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: separators are a few per line of a page.
  const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  while (p + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, comma), _mm_cmpeq_epi8(chunk, lf)),
        _mm_cmpeq_epi8(chunk, cr));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  while (p < size) {
    const char c = bytes[p];
    if (c == ',' || c == '\n' || c == '\r') break;
    ++p;
  }
  return p;
}

// Consumes the separator at *pos, if any: a comma, LF, CR or CR LF.
void SkipSeparator(std::string_view text, std::size_t* pos) {
  if (*pos >= text.size()) return;
  const char c = text[*pos];
  ++*pos;
  if (c == '\r' && *pos < text.size() && text[*pos] == '\n') ++*pos;
}

}  // namespace

std::string_view ReadNextItem(std::string_view text, std::size_t* pos) {
  std::size_t p = *pos;
  while (p < text.size() && text[p] == ' ') ++p;

  if (p < text.size() && text[p] == '"') {
    const std::size_t start = p + 1;
    std::size_t close = text.find('"', start);
    if (close == std::string_view::npos) {
      *pos = text.size();
      return text.substr(start);
    }
    p = FindSeparator(text, close + 1);
    SkipSeparator(text, &p);
    *pos = p;
    return text.substr(start, close - start);
  }

  const std::size_t start = p;
  p = FindSeparator(text, p);
  std::size_t end = p;
  while (end > start && text[end - 1] == ' ') --end;
  SkipSeparator(text, &p);
  *pos = p;
  return text.substr(start, end - start);
}
