#include "outside/sembrit/src/rate.h"

namespace sembrit {

BitLcs::BitLcs(const std::vector<uint32_t>& pattern, uint32_t alphabet)
    : m_(static_cast<uint32_t>(pattern.size())),
      words_((m_ + 63) / 64),
      alphabet_(alphabet),
      masks_(static_cast<size_t>(alphabet) * words_, 0),
      v_(words_) {
  for (uint32_t i = 0; i < m_; ++i) {
    if (pattern[i] < alphabet_) masks_[pattern[i] * words_ + i / 64] |= uint64_t{1} << (i % 64);
  }
}

uint32_t BitLcs::Length(const uint32_t* text, uint32_t n) {
  if (m_ == 0) return 0;
  if (words_ == 1) {  // the common case: a query of at most 64 tokens
    uint64_t v = ~uint64_t{0};
    for (uint32_t k = 0; k < n; ++k) {
      if (text[k] >= alphabet_) continue;
      const uint64_t mask = masks_[text[k]];
      const uint64_t u = v & mask;
      v = (v + u) | (v & ~mask);
    }
    if (m_ < 64) v &= (uint64_t{1} << m_) - 1;
    return m_ - static_cast<uint32_t>(__builtin_popcountll(v));
  }
  for (auto& w : v_) w = ~uint64_t{0};
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t c = text[k];
    if (c >= alphabet_) continue;  // matches nothing: V stays as it is
    const uint64_t* mask = &masks_[c * words_];
    uint64_t carry = 0;
    for (uint32_t w = 0; w < words_; ++w) {
      const uint64_t v = v_[w];
      const uint64_t u = v & mask[w];
      const uint64_t sum = v + u + carry;
      carry = (sum < v || (carry && sum == v)) ? 1 : 0;
      v_[w] = sum | (v & ~mask[w]);
    }
  }
  uint32_t ones = 0;
  for (uint32_t w = 0; w < words_; ++w) {
    uint64_t v = v_[w];
    if (w == words_ - 1 && m_ % 64) v &= (uint64_t{1} << (m_ % 64)) - 1;
    ones += static_cast<uint32_t>(__builtin_popcountll(v));
  }
  return m_ - ones;
}

}  // namespace sembrit
