// The split and the filter through the library's exports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvasse.h"

namespace {

TEST(TextFilter, Cases) {
  struct Case {
    const char16_t* src;
    int flags;
    const char16_t* want;
    int len;
  };
  // Lengths count the spaces that replace separators: "Hello , World" is 5 + 1 + 1 + 1 + 5 = 13.
  // In the first row one kept space and one replaced separator make the double space. Flags 9
  // lowercases and drops the comma.
  const Case cases[] = {
      {u"x(a)", SPLIT_SYMBOL_AS_SPACE | SPLIT_KEEP_SPACE, u"x  a", 4},
      {u"Hello, World", 0, u"Hello , World", 13},
      {u"Hello, World", 9, u"hello world", 11},
      {u"中文ab", 0, u"中 文 ab", 6},
      {u"A b", SPLIT_LOWERCASE, u"a b", 3},
      {u"a  b", SPLIT_LOWERCASE, u"a b", 3},
      {u"a  b", SPLIT_KEEP_SPACE, u"a  b", 4},
      {u"   ", 0, u"", 0},
      {u"", 0, u"", 0},
  };
  for (const Case& c : cases) {
    char16_t dst[32];
    EXPECT_EQ(TextFilter(c.src, dst, 32, c.flags), c.len);
    EXPECT_EQ(std::u16string(dst), c.want);
  }
}

// A destination too small for the split is never read: the buffers below
// hold no NUL, so a read would run past them under AddressSanitizer.
TEST(TextFilter, RefusedSplitIsNotRead) {
  auto one = std::make_unique<char16_t[]>(1);
  one[0] = u'x';
  EXPECT_EQ(TextFilter(u"abc", one.get(), 1, 0), 0);
  // The split refuses a single unit without writing, so this terminator comes from TextFilter
  // itself.
  EXPECT_EQ(one[0], 0);
  auto two = std::make_unique<char16_t[]>(2);
  two[0] = two[1] = u'x';
  EXPECT_EQ(TextFilter(u"abc", two.get(), 0, 0), 0);
  // With a zero or negative count there is no unit to terminate, and the buffer stays as it was.
  EXPECT_EQ(TextFilter(u"abc", two.get(), -3, 0), 0);
  EXPECT_EQ(two[0], u'x');
  EXPECT_EQ(TextFilter(u"abc", nullptr, 8, 0), 0);
  // The plain split reports the refusal as -1, where the filter returns 0.
  EXPECT_EQ(SplitWordSimple(u"abc", two.get(), 1, 0), -1);
  EXPECT_EQ(two[0], u'x');
}

TEST(TextFilter, BufferSizeSweep) {
  const char16_t* text = u"Hello, (World) 中文 e-mail  end";
  const int flagSets[] = {0, 2, 9, 10};
  for (int flags : flagSets) {
    char16_t full[128];
    const int fullLen = TextFilter(text, full, 128, flags);
    // The sizes run from none at all to a few units more than the full result needs, so each cut
    // position is met.
    for (int n = 0; n <= fullLen + 3; ++n) {
      // The extra unit at index n is the canary. It lies outside the size passed to the filter.
      auto buf = std::make_unique<char16_t[]>(n + 1);
      std::fill(buf.get(), buf.get() + n + 1, u'#');
      const int len = TextFilter(text, buf.get(), n, flags);
      ASSERT_EQ(buf[n], u'#') << "canary overwritten, size " << n;
      // Sizes 0 and 1 are refused by the split, so there is no text to compare.
      if (n < 2) {
        EXPECT_EQ(len, 0);
        continue;
      }
      EXPECT_LE(len, n - 1);
      EXPECT_EQ(std::u16string(buf.get()).size(), static_cast<size_t>(len));
      // A smaller buffer may only shorten the result, never change the units before the cut.
      EXPECT_EQ(std::u16string(full, len), std::u16string(buf.get())) << "size " << n;
    }
  }
}

TEST(SplitWordSimple, Export) {
  char16_t dst[32];
  // The return value counts separators, not tokens: two words give 1.
  EXPECT_EQ(SplitWordSimple(u"Hello, World", dst, 32, 9), 1);
  EXPECT_EQ(std::u16string(dst), u"hello\uFFFFworld");
}

}  // namespace
