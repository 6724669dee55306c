// Sembrit's rate must be the rate the agent computes with Corvasse.
#include <gtest/gtest.h>

#include <random>

#include "corvasse.h"
#include "outside/sembrit/src/search.h"

namespace {

// Feeds the same seeded random pairs to both functions and stops at the first round whose rates
// differ.
TEST(CorvasseRateTest, SameRateOnRandomTexts) {
  const char16_t alphabet[] = u"abAB .,-中文  \t!";
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::u16string a, b;
    const int la = 1 + rng() % 30, lb = 1 + rng() % 30;
    // The modulus equals the alphabet's 14 units, so the terminating zero is never drawn.
    for (int i = 0; i < la; ++i) a.push_back(alphabet[rng() % 14]);
    for (int i = 0; i < lb; ++i) b.push_back(alphabet[rng() % 14]);
    // Independent draws are rarely alike; about one round in four compares a with itself plus one
    // character.
    if (rng() % 4 == 0) b = a + (rng() % 2 ? u"." : u" ");
    const int want = CalMatchRate(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), 0);
    ASSERT_EQ(sembrit::MatchRate(a.c_str(), a.size(), b.c_str(), b.size()), want)
        << "round " << round;
  }
}

}  // namespace
