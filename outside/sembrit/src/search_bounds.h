// The bounds behind the search: which document lengths can still reach a
// rate, and how many overlaps a document of a length needs. A rate is the
// TokenRate of rate.h; floor(200 L / (nQ + n)) in integers is never below it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "outside/sembrit/src/rate.h"

namespace sembrit {

// The least x in [a, b] with p(x), for p false then true along [a, b] and
// true at b.
template <typename P>
uint32_t LeastWith(uint32_t a, uint32_t b, P&& p) {
  while (a < b) {
    const uint32_t mid = a + (b - a) / 2;
    if (p(mid)) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  return a;
}

// Document lengths n with TokenRate(min(w, n), nQ, n) >= need: [lo, hi], or
// lo > hi when there is none.
inline void LengthRange(uint32_t w, uint32_t nQ, int need, uint32_t* lo, uint32_t* hi) {
  *lo = 1;
  *hi = 0;
  if (w == 0 || TokenRate(w, nQ, w) < need) return;
  // Rising part: TokenRate(n, nQ, n).
  *lo = LeastWith(1, w, [&](uint32_t n) { return TokenRate(n, nQ, n) >= need; });
  uint64_t c = w, e = uint64_t{200} * w + 1;  // falling part: TokenRate(w, nQ, n)
  while (c < e) {
    const uint64_t mid = c + (e - c + 1) / 2;
    if (TokenRate(w, nQ, static_cast<uint32_t>(mid)) >= need) {
      c = mid;
    } else {
      e = mid - 1;
    }
  }
  *hi = static_cast<uint32_t>(std::min<uint64_t>(c, UINT32_MAX - 1));
}

// The least overlap a document of a length in [lo, hi] needs to reach need.
inline uint32_t MinOverlap(uint32_t w, uint32_t nQ, int need, uint32_t lo, uint32_t hi) {
  auto reaches = [&](uint32_t l) {
    const uint32_t n = std::max(lo, l);
    return n <= hi && TokenRate(l, nQ, n) >= need;
  };
  return reaches(w) ? LeastWith(1, w, reaches) : w + 1;
}

// The least LCS with which a document of n tokens reaches need.
inline uint64_t LeastLcs(int need, uint32_t nQ, uint32_t n) {
  return (uint64_t(need) * (nQ + n) + 199) / 200;
}

// The least overlap with the counted tokens that a document of n tokens
// needs to reach need while the weight rest is not counted; 0 when none
// suffices.
inline uint32_t LeastCount(int need, uint32_t nQ, uint32_t rest, uint32_t n) {
  const uint64_t l = LeastLcs(need, nQ, n);
  if (l > n) return 0;
  return l > rest ? static_cast<uint32_t>(l - rest) : 1;
}

}  // namespace sembrit
