// The match rate on texts of known token lists.
#include <gtest/gtest.h>

#include <string>

#include "corvasse.h"

namespace {

int Rate(const std::u16string& a, const std::u16string& b) {
  return CalMatchRate(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                      0);
}

// "w0 w1 ... w(n-1)" with words taken from first onward.
std::u16string Words(int first, int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += u' ';
    for (char c : "w" + std::to_string(first + i)) s += static_cast<char16_t>(c);
  }
  return s;
}

struct RateCase {
  std::u16string a, b;
  int rate;
};

class MatchRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(MatchRate, Rates) {
  EXPECT_EQ(Rate(GetParam().a, GetParam().b), GetParam().rate);
  EXPECT_EQ(Rate(GetParam().b, GetParam().a), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchRate,
    ::testing::Values(RateCase{u"hello world", u"hello world", 100},
                      RateCase{u"hello  world", u"hello world", 100},
                      RateCase{u"Hello world", u"hello world", 99},
                      RateCase{u"hello, world", u"hello world", 99}, RateCase{u"abc", u"abc.", 100},
                      RateCase{u"...", u"!!!", 99}, RateCase{u"...", u"...", 100},
                      RateCase{u"a b", u"a c", 50}, RateCase{u"x", u"y x z", 50},
                      RateCase{u"中文", u"中文", 100}, RateCase{u"中文字", u"中字", 80},
                      RateCase{u"a b c d", u"d c b a", 25},
                      // 29 common of 100: 58 / 200 * 100 is 28.999... in doubles.
                      RateCase{Words(0, 100), Words(71, 29) + u" " + Words(1000, 71), 28},
                      // 100 common of 100 and 101: a computed 99 becomes 98.
                      RateCase{Words(0, 100), Words(0, 100) + u" extra", 98}));

TEST(MatchRate, RefusesEmptyAndNull) {
  EXPECT_EQ(CalMatchRate(u"abc", 0, u"abc", 3, 0), 0);
  EXPECT_EQ(CalMatchRate(u"abc", 3, u"abc", -1, 0), 0);
  EXPECT_EQ(CalMatchRate(nullptr, 3, u"abc", 3, 0), 0);
  EXPECT_EQ(CalMatchRate(u"abc", 3, nullptr, 3, 0), 0);
  EXPECT_EQ(CalMatchRate(u"", 1, u"abc", 3, 0), 0);
}

TEST(MatchRate, ShortLengthCutsTokens) {
  // Offered 3 * 1 units, "aaaa bbbb" splits to "aa", which shares nothing.
  EXPECT_EQ(CalMatchRate(u"aaaa bbbb", 1, u"aaaa bbbb", 9, 0), 0);
  // Offered 9 units, "aa bbbb cccc" keeps its first two tokens.
  EXPECT_EQ(CalMatchRate(u"aa bbbb cccc", 3, u"aa bbbb", 7, 0), 100);
  EXPECT_EQ(CalMatchRate(u"texts stay", 10, u"texts stay", 10, 12345), 100);
}

}  // namespace
