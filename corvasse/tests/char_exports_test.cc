// Character classes, folding and comparison through the library's exports.
#include <gtest/gtest.h>

#include <string>

#include "corvasse.h"

namespace {

// The symbol column is 1 for an opening symbol, 2 for a closing one, 3 for a symbol without a side
// and 0 for units of the other classes. Both lookups take the same argument, so a row must agree
// in both: 0x2308 looks like a bracket but is a plain symbol.
TEST(CharExports, TypesAndSymbols) {
  struct Case {
    int ch, type, symbol;
  };
  const Case cases[] = {
      {0x0000, 4, 0}, {0x000C, 2, 0}, {'|', 2, 0},    {'~', 3, 3},    {'7', 5, 0},
      {0x0E51, 1, 0}, {0x30FB, 1, 0}, {0x9FA6, 2, 0}, {0xFFFF, 0, 0}, {'(', 3, 1},
      {'<', 3, 1},    {')', 3, 2},    {'>', 3, 2},    {'!', 3, 3},    {'a', 2, 0},
      {0x2018, 3, 1}, {0x2019, 3, 2}, {0x2308, 3, 3}, {0x2309, 3, 3},  // not paired
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetCharType(c.ch), c.type) << std::hex << c.ch;
    EXPECT_EQ(GetSymbolType(c.ch), c.symbol) << std::hex << c.ch;
  }
  // Only the low 16 bits of a character argument count.
  EXPECT_EQ(GetCharType(0x10000 + '7'), 5);
  EXPECT_EQ(LowerCaseCh(0x70000 + 'A'), u'a');
}

// GetOpenSymbol also answers for letters: 'a' gives 'A', because one table holds both uppercase
// forms and opening symbols. The case functions must leave symbols alone, so '(' does not become
// ')' when lowercased.
TEST(CharExports, Folding) {
  EXPECT_EQ(LowerCaseCh('('), u'(');
  EXPECT_EQ(GetCloseSymbol('('), u')');
  EXPECT_EQ(LowerCaseCh('A'), u'a');
  EXPECT_EQ(GetOpenSymbol('a'), u'A');
  EXPECT_EQ(GetOpenSymbol(')'), u'(');
  EXPECT_EQ(LowerCaseCh(0x0130), 0x0069);
  EXPECT_EQ(UpperCaseCh(0x00DF), 0x00DF);
  EXPECT_EQ(UpperCaseCh(0x1F80), 0x1F88);
  // U+1C90 folds to itself here, although newer Unicode data gives it a lowercase form.
  EXPECT_EQ(LowerCaseCh(0x1C90), 0x1C90);
  EXPECT_EQ(UpperCaseCh(0xFFFF), 0xFFFF);
}

TEST(CharExports, Compare) {
  // The compare does not tell an opening symbol from its closing partner.
  EXPECT_EQ(CorvasseChICmp('(', ')'), 0);
  EXPECT_EQ(CorvasseChICmp('A', 'a'), 0);
  EXPECT_EQ(CorvasseChICmp('b', 'a'), 1);
  // The result for single units is a difference, not a sign: 0 - 0xFFFF is -65535.
  EXPECT_EQ(CorvasseChICmp(0x0000, 0xFFFF), -0xFFFF);
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int want;
  };
  // Strings compare to -1, 0 or 1, so "ab" against "abc" gives -1 whatever the extra unit is. A
  // null argument gives 0, the same as equal texts.
  const Case cases[] = {{u"ABC", u"abc", 0}, {u"b", u"ac", 1},    {u"ab", u"abc", -1},
                        {u"abc", u"ab", 1},  {u"[x]", u"]X]", 0}, {u"", u"", 0},
                        {u"a", u"B", -1},    {nullptr, u"a", 0},  {u"a", nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(CorvasseStrICmp(c.a, c.b), c.want);
}

TEST(CharExports, FoldInPlace) {
  std::u16string s = u"AbC\uFFFF(Z)";
  EXPECT_EQ(LowerCase2(s.data()), 0);
  EXPECT_EQ(s, u"abc\uFFFF(z)");
  EXPECT_EQ(UpperCase2(s.data()), 0);
  EXPECT_EQ(s, u"ABC\uFFFF(Z)");
  EXPECT_EQ(LowerCase2(nullptr), -1);
  EXPECT_EQ(UpperCase2(nullptr), -1);
}

TEST(CharExports, FoldCopy) {
  struct Case {
    const char16_t* src;
    int srcLen, dstCount, rc;
    const char16_t* want;  // nullptr: dst untouched
  };
  // The copy ends at srcLen, at the terminator of src or where dst is full, whichever comes first.
  // dstCount includes the terminator: 3 leaves room for "ab", and 1 gives an empty string with
  // success. A zero length or count is refused.
  const Case cases[] = {{u"ABCD", 10, 1, 0, u""},     {u"ABCD", 2, 10, 0, u"ab"},
                        {u"ABCD", 10, 3, 0, u"ab"},   {u"ABCD", 10, 10, 0, u"abcd"},
                        {u"AB", 10, 10, 0, u"ab"},    {u"ABCD", 0, 10, -1, nullptr},
                        {u"ABCD", 4, 0, -1, nullptr}, {nullptr, 4, 10, -1, nullptr}};
  for (const Case& c : cases) {
    char16_t dst[12];
    // The filler makes a write to dst visible in the refused cases.
    std::fill(std::begin(dst), std::end(dst), u'#');
    EXPECT_EQ(LowerCase(c.src, c.srcLen, dst, c.dstCount), c.rc);
    if (c.want == nullptr) {
      EXPECT_EQ(dst[0], u'#');
    } else {
      EXPECT_EQ(std::u16string(dst), c.want);
    }
  }
  char16_t dst[8];
  EXPECT_EQ(UpperCase(u"abc", 3, dst, 8), 0);
  EXPECT_EQ(std::u16string(dst), u"ABC");
  EXPECT_EQ(LowerCase(u"A", 1, nullptr, 8), -1);
}

// One unit such as U+4E2D is enough to fail a whole text, and an empty text passes because it has
// none. The unit checks below pin the edge between 0x9FA5 and 0x9FA6.
TEST(CharExports, LatinLike) {
  EXPECT_EQ(IsLatinLike(u""), 1);
  EXPECT_EQ(IsLatinLike(u"abc中"), 0);
  EXPECT_EQ(IsLatinLike(u"Straße"), 1);
  EXPECT_EQ(IsLatinLike(nullptr), -1);
  EXPECT_EQ(IsLatinLikeCh(0x0E00), 0);
  EXPECT_EQ(IsLatinLikeCh(0x30FF), 0);
  EXPECT_EQ(IsLatinLikeCh(0x9FA5), 0);
  EXPECT_EQ(IsLatinLikeCh(0x9FA6), 1);
  EXPECT_EQ(IsLatinLikeCh(0xFFFF), 1);
}

}  // namespace
