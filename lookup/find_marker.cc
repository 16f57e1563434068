#include "lookup/find_marker.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The search is compiled a second time for AVX2, and the processor picks at
// run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BREVANTOR_AVX2_FIND 1
#include <immintrin.h>
#endif

namespace {

// FindMarker in the last stretch of `page` from `at`, shorter than a block.
std::size_t FindRest(std::string_view page, std::string_view marker, std::size_t at) {
  const std::size_t rest = page.substr(at).find(marker);
  return rest == std::string_view::npos ? rest : at + rest;
}

// The place, among those whose bits are set in `starts` (counted from `at`),
// where the whole marker is; npos when none.
std::size_t Verify(const char* text, std::size_t at, std::uint64_t starts,
                   std::string_view marker) {
  for (; starts != 0; starts &= starts - 1) {
    const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(starts));
    if (std::memcmp(text + start + 1, marker.data() + 1, marker.size() - 2) == 0)
      return start;
  }
  return std::string_view::npos;
}

#if defined(__SSE2__)
// FindMarker for a marker of two bytes or more, 64 places at a time: a place
// is worth a comparison only where the marker's first and last byte are in
// place.
std::size_t FindSse2(std::string_view page, std::string_view marker) {
  const std::size_t size = page.size(), length = marker.size();
  const char* text = page.data();
  const __m128i first = _mm_set1_epi8(marker.front()),
                last = _mm_set1_epi8(marker.back());
  const auto ends = [&](std::size_t p) {
    return _mm_and_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)),
                       first),
        _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + length - 1)),
            last));
  };
  std::size_t at = 0;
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
    if (const std::size_t found = Verify(text, at, starts, marker);
        found != std::string_view::npos)
      return found;
  }
  return FindRest(page, marker, at);
}
#endif

#if BREVANTOR_AVX2_FIND
// Where a marker of `length` bytes starting at each of the 32 places from `p`
// would have its first and last byte in place.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Avx2Ends(const char* p,
                                                                    std::size_t length,
                                                                    __m256i first,
                                                                    __m256i last) {
  return _mm256_and_si256(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), first),
      _mm256_cmpeq_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + length - 1)), last));
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Avx2Bits(__m256i low,
                                                                          __m256i high) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// FindSse2 with AVX2, 128 places at a time.
[[gnu::target("avx2")]] std::size_t FindAvx2(std::string_view page,
                                             std::string_view marker) {
  const std::size_t size = page.size(), length = marker.size();
  const char* text = page.data();
  const __m256i first = _mm256_set1_epi8(marker.front()),
                last = _mm256_set1_epi8(marker.back());
  std::size_t at = 0;
  for (; at + length - 1 + 128 <= size; at += 128) {
    const __m256i a = Avx2Ends(text + at, length, first, last),
                  b = Avx2Ends(text + at + 32, length, first, last),
                  c = Avx2Ends(text + at + 64, length, first, last),
                  d = Avx2Ends(text + at + 96, length, first, last);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (_mm256_testz_si256(any, any)) continue;
    std::size_t found = Verify(text, at, Avx2Bits(a, b), marker);
    if (found == std::string_view::npos)
      found = Verify(text, at + 64, Avx2Bits(c, d), marker);
    if (found != std::string_view::npos) return found;
  }
  return FindRest(page, marker, at);
}
#endif

}  // namespace

std::size_t FindMarker(std::string_view page, std::string_view marker) {
  if (marker.size() < 2) return page.find(marker);
#if BREVANTOR_AVX2_FIND
  static const bool kAvx2 = __builtin_cpu_supports("avx2");
  if (kAvx2) return FindAvx2(page, marker);
#endif
#if defined(__SSE2__)
  return FindSse2(page, marker);
#else
  return page.find(marker);
#endif
}
