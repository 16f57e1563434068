#include "lookup/find_marker.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t FindMarker(std::string_view page, std::string_view marker) {
  const std::size_t size = page.size(), length = marker.size();
  if (length == 0) return 0;
  if (length > size) return std::string_view::npos;
  const char* text = page.data();
  std::size_t at = 0;
#if defined(__SSE2__)
  if (length > 1) {
    const __m128i first = _mm_set1_epi8(marker.front()), last = _mm_set1_epi8(marker.back());
    // Where a marker starting at each of the 16 bytes at `p` would have its
    // first and its last byte in place.
    const auto ends = [&](std::size_t p) {
      return _mm_and_si128(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)),
                         first),
          _mm_cmpeq_epi8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + length - 1)),
              last));
    };
    for (; at + length - 1 + 64 <= size; at += 64) {
      const __m128i a = ends(at), b = ends(at + 16), c = ends(at + 32), d = ends(at + 48);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0)
        continue;
      std::uint64_t starts = 0;
      int shift = 0;
      for (const __m128i hits : {a, b, c, d}) {
        starts |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hits))} << shift;
        shift += 16;
      }
      for (; starts != 0; starts &= starts - 1) {
        const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(starts));
        if (std::memcmp(text + start + 1, marker.data() + 1, length - 2) == 0)
          return start;
      }
    }
  }
#endif
  // The last stretch, shorter than a block, or a marker of one byte.
  const std::size_t rest = page.substr(at).find(marker);
  return rest == std::string_view::npos ? rest : at + rest;
}
