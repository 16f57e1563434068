#include "textfiles/item_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// A page is joined with the widest vectors the processor has: the join is
// compiled a second time for AVX2, and the processor picks at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BREVANTOR_AVX2_JOIN 1
#include <immintrin.h>
#endif

namespace {

bool IsSeparator(char c) { return c == ',' || c == '\n' || c == '\r'; }

// Index of the first comma, CR or LF at or after `p`, or the text's size:
// how a single item finds its end.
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
    if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
    p += 16;
  }
#endif
  while (p < size && !IsSeparator(bytes[p])) ++p;
  return p;
}

// Finds each item's end with FindSeparator.
struct SeparatorSearch {
  std::string_view text;
  std::size_t From(std::size_t p) const { return FindSeparator(text, p); }
};

// What the join does 64 bytes at a time, with the widest vectors at hand.
struct PlainVectors {
  // One bit for each comma, CR or LF among the 64 bytes at `p`.
  static std::uint64_t Separators(const char* p) {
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
  // Copies the 64 bytes at `from` to `to`, which lies 64 bytes or more below.
  static void Copy64(char* to, const char* from) {
#if defined(__SSE2__)
    for (int i = 0; i < 4; ++i)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i)));
#else
    std::memcpy(to, from, 64);
#endif
  }
};

#if BREVANTOR_AVX2_JOIN
struct Avx2Vectors {
  [[gnu::target("avx2,bmi")]] static std::uint64_t Separators(const char* p) {
    const __m256i comma = _mm256_set1_epi8(','), lf = _mm256_set1_epi8('\n'),
                  cr = _mm256_set1_epi8('\r');
    std::uint64_t bits = 0;
    for (int i = 0; i < 2; ++i) {
      const __m256i chunk =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      const __m256i hits = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(chunk, comma), _mm256_cmpeq_epi8(chunk, lf)),
          _mm256_cmpeq_epi8(chunk, cr));
      bits |= std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(hits))}
              << (32 * i);
    }
    return bits;
  }
  [[gnu::target("avx2,bmi")]] static void Copy64(char* to, const char* from) {
    for (int i = 0; i < 2; ++i)
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(to + 32 * i),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * i)));
  }
};

#endif

// The separators of a whole text, listed a stretch at a time ahead of the
// items that end at them. A page has a separator every few dozen bytes:
// listing them in one sweep, 64 bytes at a time, spares each item a search
// of its own whose end the processor cannot foresee.
template <typename Vectors>
class SeparatorList {
 public:
  explicit SeparatorList(std::string_view text) : text_(text) {}

  // Index of the first separator at or after `p`, or the text's size. Each
  // call's `p` lies past the separator the call before gave.
  std::size_t From(std::size_t p) {
    for (;;) {
      while (next_ < listed_) {
        const std::size_t at = at_[next_++];
        if (at >= p) return at;
      }
      if (swept_ == text_.size()) return text_.size();
      ListStretch();
    }
  }

 private:
  static constexpr std::size_t kStretch = 1024;

  void ListStretch() {
    listed_ = next_ = 0;
    const std::size_t end = std::min(text_.size(), swept_ + kStretch);
    std::size_t block = swept_;
    for (; block + 64 <= end; block += 64) {
      std::uint64_t bits = Vectors::Separators(text_.data() + block);
      // The first two go in without asking how many there are; a slot past
      // the last one listed is overwritten later.
      for (int i = 0; i < 2; ++i) {
        at_[listed_] = block + static_cast<std::size_t>(std::countr_zero(bits));
        listed_ += bits != 0;
        bits &= bits - 1;
      }
      for (; bits != 0; bits &= bits - 1)
        at_[listed_++] = block + static_cast<std::size_t>(std::countr_zero(bits));
    }
    for (; block < end; ++block)
      if (IsSeparator(text_[block])) at_[listed_++] = block;
    swept_ = end;
  }

  std::string_view text_;
  std::size_t swept_ = 0;  // the text before this is listed
  std::size_t at_[kStretch + 1];
  std::size_t listed_ = 0;
  std::size_t next_ = 0;  // the first of at_ not handed out
};

// Consumes the separator at *pos, if any: a comma, LF, CR or CR LF.
void SkipSeparator(std::string_view text, std::size_t* pos) {
  if (*pos >= text.size()) return;
  const char c = text[*pos];
  ++*pos;
  if (c == '\r' && *pos < text.size() && text[*pos] == '\n') ++*pos;
}

// ReadNextItem, with the ends of the items of `text` found by `separators`.
template <typename Separators>
std::string_view ReadItem(std::string_view text, std::size_t* pos,
                          Separators& separators) {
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

// Copies [from, end) of a text of `size` bytes down to `to` (to <= from).
// Once the items of a page have moved 64 bytes or more, they go in blocks of
// 64, the last one spilling over bytes of the item itself, which are read by
// then.
template <typename Vectors>
void MoveDown(char* text, std::size_t size, std::size_t to, std::size_t from,
              std::size_t end) {
  if (from - to >= 64 && end + 64 <= size) {
    Vectors::Copy64(text + to, text + from);
    for (std::size_t i = 64; i < end - from; i += 64)
      Vectors::Copy64(text + to + i, text + from + i);
  } else if (to != from) {
    std::memmove(text + to, text + from, end - from);
  }
}

template <typename Vectors>
void Join(std::string& text) {
  const std::string_view all(text);
  SeparatorList<Vectors> separators(all);
  std::size_t pos = 0;
  std::size_t joined = 0;  // the length of the items joined so far
  do {
    const std::string_view item = ReadItem(all, &pos, separators);
    const auto start = static_cast<std::size_t>(item.data() - all.data());
    // An item never starts before the end of the ones joined before it, and
    // nothing before `pos` is read again.
    MoveDown<Vectors>(text.data(), all.size(), joined, start, start + item.size());
    joined += item.size();
  } while (pos < all.size());
  text.resize(joined);
}

[[gnu::flatten]] void JoinPlain(std::string& text) { Join<PlainVectors>(text); }

#if BREVANTOR_AVX2_JOIN
[[gnu::target("avx2,bmi"), gnu::flatten]] void JoinAvx2(std::string& text) {
  Join<Avx2Vectors>(text);
}
#endif

#if BREVANTOR_AVX2_JOIN
// The join for processors with AVX-512's byte compress. Most of a page is
// items that start and end plainly: a block of 64 bytes whose separators
// have no blank before them and no quote after them (nor after the blanks
// that lead the next item) is its bytes less its separators and leading
// blanks, which one compress gives. A block that holds anything else, and
// the text's last block, are read item by item from the start of the item
// they are in, as ReadNextItem reads them.
[[gnu::target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt")]] void JoinCompressing(
    std::string& text) {
  char* const bytes = text.data();
  const std::size_t size = text.size();
  const std::string_view all(text);
  const __m512i comma = _mm512_set1_epi8(','), lf = _mm512_set1_epi8('\n'),
                cr = _mm512_set1_epi8('\r'), blank = _mm512_set1_epi8(' '),
                quote = _mm512_set1_epi8('"');
  std::size_t pos = 0;  // the next item to read
  std::size_t out = 0;  // the length of the items joined so far
  for (;;) {
    // Whole blocks from the item at `pos`, for as long as they are plain.
    std::size_t p = pos, o = out;
    std::size_t itemStart = pos, itemOut = out;  // the item begun last
    std::uint64_t removedBefore = 1;  // the byte before p was dropped
    while (p + 64 < size) {
      const __m512i block = _mm512_loadu_si512(bytes + p);
      const std::uint64_t sep = _mm512_cmpeq_epi8_mask(block, comma) |
                                _mm512_cmpeq_epi8_mask(block, lf) |
                                _mm512_cmpeq_epi8_mask(block, cr);
      const std::uint64_t blanks = _mm512_cmpeq_epi8_mask(block, blank);
      const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(block, quote);
      // Runs of blanks that start right after a dropped byte lead an item:
      // adding each run's first bit carries through the run.
      const std::uint64_t starts = blanks & ((sep << 1) | removedBefore);
      const std::uint64_t leading = ((blanks + starts) ^ blanks) & blanks;
      const std::uint64_t removed = sep | leading;
      const std::uint64_t afterRemoved = (removed << 1) | removedBefore;
      const std::uint64_t beforeSep =
          (sep >> 1) | (std::uint64_t{IsSeparator(bytes[p + 64])} << 63);
      if ((quotes & afterRemoved) | (blanks & ~leading & beforeSep)) break;
      _mm512_storeu_si512(bytes + o, _mm512_maskz_compress_epi8(~removed, block));
      const auto dropped = static_cast<std::size_t>(std::popcount(removed));
      if (removed != 0) {
        const auto last = static_cast<std::size_t>(63 - std::countl_zero(removed));
        itemStart = p + last + 1;
        itemOut = o + last + 1 - dropped;
      }
      o += 64 - dropped;
      removedBefore = removed >> 63;
      p += 64;
    }
    // The item begun last goes back where it was, to be read whole: its
    // bytes lay unchanged from itemStart up to p, and now lie from itemOut.
    std::memmove(bytes + itemStart, bytes + itemOut, o - itemOut);
    pos = itemStart;
    out = itemOut;
    // Item by item past the block that stopped the blocks, or to the end.
    const std::size_t until = std::min(size, p + 64);
    SeparatorSearch separators{all};
    do {
      const std::string_view item = ReadItem(all, &pos, separators);
      const auto start = static_cast<std::size_t>(item.data() - bytes);
      if (out != start) std::memmove(bytes + out, bytes + start, item.size());
      out += item.size();
    } while (pos < until);
    if (pos >= size) break;
  }
  text.resize(out);
}
#endif

}  // namespace

std::string_view ReadNextItem(std::string_view text, std::size_t* pos) {
  SeparatorSearch separators{text};
  return ReadItem(text, pos, separators);
}

void JoinItems(std::string& text) {
#if BREVANTOR_AVX2_JOIN
  static const bool kCompress = __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi2") &&
                                __builtin_cpu_supports("bmi") &&
                                __builtin_cpu_supports("popcnt");
  if (kCompress) return JoinCompressing(text);
  static const bool kAvx2 =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
  if (kAvx2) return JoinAvx2(text);
#endif
  JoinPlain(text);
}
