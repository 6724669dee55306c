/*
 * Checks the percentage rate of two texts, and the longest common subsequence (LCS) counter by
 * itself. A table of text pairs goes through one parameterised test, which turns both texts into
 * UTF-16 and compares their rate with the expected one. The counter gets random token numbers
 * instead of text and must agree with a plain quadratic reference.
 */
#include <gtest/gtest.h>

#include <random>

#include "outside/sembrit/src/rate.h"
#include "outside/sembrit/src/search.h"
#include "outside/sembrit/tests/test_util.h"

namespace {

using sembrit::MatchRate;
using sembrit_test::U16;

int Rate(const std::string& a, const std::string& b) {
  const std::u16string x = U16(a), y = U16(b);
  return MatchRate(x.c_str(), x.size(), y.c_str(), y.size());
}

std::string Words(int from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? " w" : "w") + std::to_string(from + i);
  return s;
}

struct RateCase {
  std::string a, b;
  int rate;
};

class RateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTest, MatchesTheTokenLcsRate) {
  EXPECT_EQ(Rate(GetParam().a, GetParam().b), GetParam().rate) << GetParam().a << " | " << GetParam().b;
}

// Twice the shared tokens over all tokens, rounded down: "中文ab" is three tokens and "中文" two, both
// shared, so 2 * 2 / 5 gives 80. "Hello world" shares both tokens with its lower-case form, yet
// the differing text holds it at 99.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateTest,
    ::testing::Values(RateCase{"hello world", "hello world", 100},
                      RateCase{"hello  world", "hello world", 100},
                      RateCase{"Hello world", "hello world", 99},
                      RateCase{"hello, world", "hello world", 99},
                      RateCase{"abc", "abc.", 100}, RateCase{"...", "!!!", 99},
                      RateCase{"...", "...", 100}, RateCase{"a b", "a c", 50},
                      RateCase{"a", "x a y", 50}, RateCase{"中文ab", "中文", 80},
                      // 29 of 100 common tokens: 58 / 200 rounds below 0.29.
                      RateCase{Words(0, 100), Words(0, 29) + " " + Words(1000, 71), 28},
                      // A computed 99 is lowered to 98.
                      RateCase{Words(0, 100), Words(0, 100) + " extra", 98}));

TEST(RateTest, EmptyTextRatesZero) {
  const std::u16string a = U16("a");
  // Length 0 with a valid pointer, then a null pointer with length 1: either alone must give 0.
  EXPECT_EQ(MatchRate(a.c_str(), 0, a.c_str(), 1), 0);
  EXPECT_EQ(MatchRate(nullptr, 1, a.c_str(), 1), 0);
}

// The bit-parallel LCS against the plain dynamic programme, across word
// boundaries of the bit vector (one to five words), and with a least length
// asked for: exact at or above it, below it otherwise.
TEST(BitLcsTest, AgreesWithDynamicProgramme) {
  std::mt19937 rng(7);
  for (int round = 0; round < 600; ++round) {
    const uint32_t m = 1 + rng() % 300, n = 1 + rng() % 300, alphabet = 1 + rng() % 6;
    std::vector<uint32_t> p(m), t(n);
    for (auto& x : p) x = rng() % alphabet;
    for (auto& x : t) x = rng() % (alphabet + 1);  // alphabet itself never matches
    std::vector<uint32_t> prev(n + 1), cur(n + 1);
    for (uint32_t i = 0; i < m; ++i) {
      for (uint32_t j = 0; j < n; ++j) {
        // Column 0 is never written, so it stays 0 in both rows across the swaps; older values
        // left in cur are overwritten before they are read.
        cur[j + 1] = p[i] == t[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
      }
      std::swap(prev, cur);
    }
    const uint32_t want = prev[n];
    const sembrit::BitLcs lcs(p, alphabet);
    ASSERT_EQ(lcs.Length(t.data(), n), want) << "round " << round;
    // The edge itself, one above it, and up to 50 above, which may exceed what the lengths allow.
    for (uint32_t least : {want, want + 1, want + 1 + static_cast<uint32_t>(rng() % 50)}) {
      const uint32_t got = lcs.Length(t.data(), n, least);
      if (want >= least) {
        ASSERT_EQ(got, want) << "round " << round << ", least " << least;
      } else {
        ASSERT_LT(got, least) << "round " << round << ", least " << least;
      }
    }
  }
}

}  // namespace
