/*
 * Turns sixteen bits of each bitmap into sixteen bytes of 0 or 1 through a table, sums them over
 * the bitmaps and adds the sums to the counters; the documents left over are counted one by one.
 */
#include "outside/sembrit/src/counters.h"

#include <array>
#include <cstring>

namespace sembrit {

namespace {

// Bytes of 0 and 1 for the bits of a byte, lowest bit first.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) {
    for (int b = 0; b < 8; ++b) t[v] |= uint64_t{(v >> b) & 1} << (8 * b);
  }
  return t;
}();

}  // namespace

void CountBits(const uint8_t* const* bitmaps, size_t n, uint32_t lo, uint32_t hi,
               uint8_t* counter) {
  uint32_t d = lo;
  const uint32_t shift = d & 7;  // the same for every sixteen from lo
  for (; d + 16 <= hi; d += 16) {
    __m128i sum = _mm_setzero_si128();
    for (size_t i = 0; i < n; ++i) {
      uint32_t w;
      // Sixteen bits behind a shift of up to 7 can reach into a third byte, hence the four-byte
      // load.
      std::memcpy(&w, bitmaps[i] + (d >> 3), 4);
      w >>= shift;
      // This plain add cannot wrap with at most 255 bitmaps; only the add to the counters must
      // saturate.
      sum = _mm_add_epi8(sum, _mm_set_epi64x(static_cast<int64_t>(kSpread[(w >> 8) & 0xFF]),
                                             static_cast<int64_t>(kSpread[w & 0xFF])));
    }
    __m128i* p = reinterpret_cast<__m128i*>(counter + d);
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), sum));
  }
  for (; d < hi; ++d) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bitmaps[i][d >> 3] >> (d & 7) & 1;
    Bump(&counter[d], sum);
  }
}

}  // namespace sembrit
