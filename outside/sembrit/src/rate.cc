#include "outside/sembrit/src/rate.h"

#include <immintrin.h>

namespace sembrit {

namespace {

// How many text symbols pass between two looks at whether the rest of the
// text can still reach the least length.
constexpr uint32_t kLookEvery = 16;

}  // namespace

BitLcs::BitLcs(const std::vector<uint32_t>& pattern, uint32_t alphabet)
    : m_(static_cast<uint32_t>(pattern.size())),
      words_((m_ + 63) / 64),
      alphabet_(alphabet),
      masks_(static_cast<size_t>(alphabet) * words_, 0) {
  for (uint32_t i = 0; i < m_; ++i) {
    if (pattern[i] < alphabet_) masks_[pattern[i] * words_ + i / 64] |= uint64_t{1} << (i % 64);
  }
}

uint32_t BitLcs::Matched(const uint64_t* v) const {
  uint32_t ones = 0;
  for (uint32_t w = 0; w < words_; ++w) {
    uint64_t x = v[w];
    if (w == words_ - 1 && m_ % 64) x &= (uint64_t{1} << (m_ % 64)) - 1;
    ones += static_cast<uint32_t>(__builtin_popcountll(x));
  }
  return m_ - ones;
}

// W words of vector, or words_ when W is 0: a query of up to 4 * 64 tokens
// keeps its vector in registers.
template <uint32_t W>
uint32_t BitLcs::Run(const uint32_t* text, uint32_t n, uint32_t least, uint64_t* v) const {
  const uint32_t words = W ? W : words_;
  for (uint32_t w = 0; w < words; ++w) v[w] = ~uint64_t{0};
  for (uint32_t k = 0; k < n; ++k) {
    if (k % kLookEvery == 0 && k > 0 && Matched(v) + (n - k) < least) return 0;
    const uint32_t c = text[k];
    if (c >= alphabet_) continue;  // matches nothing: V stays as it is
    const uint64_t* mask = &masks_[c * words];
    unsigned char carry = 0;
    for (uint32_t w = 0; w < words; ++w) {
      const uint64_t u = v[w] & mask[w];
      unsigned long long sum;
      carry = _addcarry_u64(carry, v[w], u, &sum);
      v[w] = sum | (v[w] & ~mask[w]);
    }
  }
  return Matched(v);
}

uint32_t BitLcs::Length(const uint32_t* text, uint32_t n, uint32_t least) const {
  uint64_t v[4];
  switch (words_) {
    case 0:
      return 0;
    case 1:
      return Run<1>(text, n, least, v);
    case 2:
      return Run<2>(text, n, least, v);
    case 3:
      return Run<3>(text, n, least, v);
    case 4:
      return Run<4>(text, n, least, v);
    default: {
      std::vector<uint64_t> many(words_);
      return Run<0>(text, n, least, many.data());
    }
  }
}

}  // namespace sembrit
