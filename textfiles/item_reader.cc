#include "textfiles/item_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsSeparator(char c) { return c == ',' || c == '\n' || c == '\r'; }

// One bit for each comma, CR or LF among the 64 bytes at `p`.
std::uint64_t SeparatorBits(const char* p) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, comma), _mm_cmpeq_epi8(chunk, lf)),
        _mm_cmpeq_epi8(chunk, cr));
    bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))} << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i)
    if (IsSeparator(p[i])) bits |= std::uint64_t{1} << i;
#endif
  return bits;
}

// Finds the separators of one text in blocks of 64 bytes, each block looked
// at once however many items it holds: separators are a few per line of a
// page, and a page is read through here.
class SeparatorScan {
 public:
  explicit SeparatorScan(std::string_view text) : text_(text) {}

  // Index of the first separator at or after `p`, or the text's size.
  std::size_t From(std::size_t p) {
    while (p < text_.size()) {
      const std::size_t block = p & ~std::size_t{63};
      if (block != block_) Load(block);
      const std::uint64_t ahead = bits_ >> (p - block);
      if (ahead != 0) return p + static_cast<std::size_t>(std::countr_zero(ahead));
      p = block + 64;
    }
    return text_.size();
  }

 private:
  void Load(std::size_t block) {
    block_ = block;
    if (block + 64 <= text_.size()) {
      bits_ = SeparatorBits(text_.data() + block);
      return;
    }
    bits_ = 0;
    for (std::size_t i = block; i < text_.size(); ++i)
      if (IsSeparator(text_[i])) bits_ |= std::uint64_t{1} << (i - block);
  }

  std::string_view text_;
  std::size_t block_ = static_cast<std::size_t>(-1);  // whose bits_ are held
  std::uint64_t bits_ = 0;
};

// Consumes the separator at *pos, if any: a comma, LF, CR or CR LF.
void SkipSeparator(std::string_view text, std::size_t* pos) {
  if (*pos >= text.size()) return;
  const char c = text[*pos];
  ++*pos;
  if (c == '\r' && *pos < text.size() && text[*pos] == '\n') ++*pos;
}

// ReadNextItem, with the separators of `text` found through `separators`.
std::string_view ReadItem(std::string_view text, std::size_t* pos,
                          SeparatorScan& separators) {
  std::size_t p = *pos;
  while (p < text.size() && text[p] == ' ') ++p;

  if (p < text.size() && text[p] == '"') {
    const std::size_t start = p + 1;
    std::size_t close = text.find('"', start);
    if (close == std::string_view::npos) {
      *pos = text.size();
      return text.substr(start);
    }
    p = separators.From(close + 1);
    SkipSeparator(text, &p);
    *pos = p;
    return text.substr(start, close - start);
  }

  const std::size_t start = p;
  p = separators.From(p);
  std::size_t end = p;
  while (end > start && text[end - 1] == ' ') --end;
  SkipSeparator(text, &p);
  *pos = p;
  return text.substr(start, end - start);
}

// Copies `length` bytes of a text of `size` bytes from `from` down to `to`
// (to <= from). The items of a page move a few dozen bytes at a time, and
// soon far: then they go in whole chunks of 16, the last one spilling over
// bytes of the item itself, which are already read.
void MoveDown(char* text, std::size_t size, std::size_t to, std::size_t from,
              std::size_t length) {
  constexpr std::size_t kChunk = 16;
  if (to == from) return;
  if (from - to < kChunk || from + length + kChunk > size) {
    std::memmove(text + to, text + from, length);
    return;
  }
  for (std::size_t i = 0; i < length; i += kChunk) {
    char chunk[kChunk];
    std::memcpy(chunk, text + from + i, kChunk);
    std::memcpy(text + to + i, chunk, kChunk);
  }
}

}  // namespace

std::string_view ReadNextItem(std::string_view text, std::size_t* pos) {
  SeparatorScan separators(text);
  return ReadItem(text, pos, separators);
}

void JoinItems(std::string& text) {
  const std::string_view all(text);
  SeparatorScan separators(all);
  std::size_t pos = 0;
  std::size_t joined = 0;  // the length of the items joined so far
  do {
    const std::string_view item = ReadItem(all, &pos, separators);
    // An item never starts before the end of the ones joined before it, and
    // nothing before `pos` is read again.
    MoveDown(text.data(), all.size(), joined,
             static_cast<std::size_t>(item.data() - all.data()), item.size());
    joined += item.size();
  } while (pos < all.size());
  text.resize(joined);
}
