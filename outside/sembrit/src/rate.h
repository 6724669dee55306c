// The token LCS match rate and the bit-parallel LCS that computes it.
//
// The rate of two token lists of nA and nB tokens with a longest common
// subsequence of L tokens is (2L) / (nA + nB) * 100 in double precision,
// truncated. 100 is kept for texts equal apart from whitespace (99 when only
// case or symbols differ), and a computed 99 becomes 98.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sembrit {

// The truncated rate before the 100/99/98 rules. Non-decreasing in lcs, so
// it bounds the final rate from an upper bound of the LCS.
inline int TokenRate(uint32_t lcs, uint32_t nA, uint32_t nB) {
  return static_cast<int>((2.0 * lcs) / (static_cast<double>(nA) + nB) * 100.0);
}

// Applies the 99 -> 98 rule, and the 100 -> 99 rule when !sameRaw.
inline int FinalRate(int tokenRate, bool sameRaw) {
  if (tokenRate == 100) return sameRaw ? 100 : 99;
  if (tokenRate == 99) return 98;
  return tokenRate;
}

// LCS length of a fixed pattern against many texts (Hyyro's bit-vector
// algorithm): O(n * ceil(m / 64)) per text of n symbols. Length keeps no
// state, so threads may share one.
class BitLcs {
 public:
  // pattern holds small symbol numbers in [0, alphabet); symbol `alphabet`
  // and above never match.
  BitLcs(const std::vector<uint32_t>& pattern, uint32_t alphabet);

  // text holds symbol numbers as the pattern does, any value allowed. When
  // the LCS is below least, some value below least may come back instead:
  // the text is given up once its rest cannot make up the difference.
  uint32_t Length(const uint32_t* text, uint32_t n, uint32_t least = 0) const;

 private:
  template <uint32_t W>
  uint32_t Run(const uint32_t* text, uint32_t n, uint32_t least, uint64_t* v) const;
  // The LCS of the text so far, from the vector after it.
  uint32_t Matched(const uint64_t* v) const;

  uint32_t m_;
  uint32_t words_;
  uint32_t alphabet_;
  std::vector<uint64_t> masks_;  // alphabet_ rows of words_ words
};

}  // namespace sembrit
