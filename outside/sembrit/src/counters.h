// The overlap counters of a search: one saturating byte per document
// (255 standing for 255 or more), added to from posting lists and from
// bitmaps of documents, and scanned sixteen at a time for the counts that
// reach a threshold.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace sembrit {

// Adds to a saturating byte counter.
inline void Bump(uint8_t* c, uint32_t add) {
  const uint32_t v = *c + add;
  *c = static_cast<uint8_t>(v < 255 ? v : 255);
}

// Calls f(x, c[x]) for every x in [a, z) with c[x] >= t, in ascending
// order; with Clear, every c[x] of [a, z) is 0 afterwards. Most counts are
// below t: sixteen are tested at once.
template <bool Clear = false, typename F>
void ScanAtLeast(uint8_t* c, uint32_t a, uint32_t z, uint8_t t, F&& f) {
  const __m128i lim = _mm_set1_epi8(static_cast<char>(t));
  uint32_t x = a;
  for (; x + 16 <= z; x += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(c + x);
    const __m128i v = _mm_loadu_si128(p);
    if (Clear) _mm_storeu_si128(p, _mm_setzero_si128());
    // v >= t, unsigned: max(v, t) == v.
    uint32_t ge = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lim), v)));
    if (ge == 0) continue;
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    for (; ge != 0; ge &= ge - 1) {
      const uint32_t k = static_cast<uint32_t>(__builtin_ctz(ge));
      f(x + k, lanes[k]);
    }
  }
  for (; x < z; ++x) {
    const uint8_t v = c[x];
    if (Clear) c[x] = 0;
    if (v >= t) f(x, v);
  }
}

// Adds, saturating, to counter[d] of every document d in [lo, hi) the
// number of the bitmaps[0, n) that hold it (bit d of byte d / 8; each
// readable four bytes past the byte of hi). At most 255 bitmaps. One pass
// for all of them: the counters are read and written once.
void CountBits(const uint8_t* const* bitmaps, size_t n, uint32_t lo, uint32_t hi, uint8_t* counter);

}  // namespace sembrit
