// The character tables, the folding rule and the word split, tested on the
// copy compiled into this binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvasse/textrules/text_rules.h"

namespace tr = textrules_test;

namespace {

// Makes a split result comparable with a readable literal. A '|' in the source text would look the
// same as a separator, so the split cases must not contain one.
std::u16string Show(const std::u16string& s) {
  std::u16string out = s;
  for (auto& c : out) {
    if (c == tr::kTokenSeparator) c = u'|';
  }
  return out;
}

// Counts the units of each type, so an entry moved from one type to another changes two totals.
// The six expected totals add up to 65536.
TEST(CharTables, TypeCounts) {
  int counts[6] = {};
  for (int c = 0; c < 65536; ++c) {
    // Must stop the test at once: a larger type would index past the end of counts on the next
    // line.
    ASSERT_LT(tr::CharTypeTable[c], 6) << c;
    ++counts[tr::CharTypeTable[c]];
  }
  EXPECT_EQ(counts[tr::CHARTYPE_NONE], 1);
  // The whole ranges U+0E00..U+0E7F (128), U+3040..U+30FF (192) and U+4E00..U+9FA5 (20902) make
  // 21222.
  EXPECT_EQ(counts[tr::CHARTYPE_SINGLE], 21222);
  EXPECT_EQ(counts[tr::CHARTYPE_LETTER], 43334);
  EXPECT_EQ(counts[tr::CHARTYPE_SYMBOL], 597);
  EXPECT_EQ(counts[tr::CHARTYPE_SPACE], 22);
  EXPECT_EQ(counts[tr::CHARTYPE_DIGIT], 360);
  EXPECT_EQ(tr::CharTypeTable[0xFFFF], tr::CHARTYPE_NONE);
}

// The two tables hold case mappings and bracket pairs together, so the character type decides
// which of the two a differing entry is.
TEST(CharTables, DifferingEntries) {
  int lower = 0, upper = 0, opening = 0, closing = 0;
  for (int c = 0; c < 65536; ++c) {
    if (tr::LowerCloseTable[c] != c) {
      ++lower;
      if (tr::CharTypeTable[c] == tr::CHARTYPE_SYMBOL) {
        ++opening;
        // Every pair maps both ways and joins two symbols.
        char16_t close = tr::LowerCloseTable[c];
        EXPECT_EQ(tr::CharTypeTable[close], tr::CHARTYPE_SYMBOL) << c;
        EXPECT_EQ(tr::UpperOpenTable[close], c) << c;
      }
    }
    if (tr::UpperOpenTable[c] != c) {
      ++upper;
      if (tr::CharTypeTable[c] == tr::CHARTYPE_SYMBOL) ++closing;
    }
  }
  // Both totals include the 71 bracket entries, which leaves 1110 lower-case and 1118 upper-case
  // mappings.
  EXPECT_EQ(lower, 1181);
  EXPECT_EQ(upper, 1189);
  // The loop leads each opener to a closer that maps back to it, so 71 openers reach 71 different
  // closers. An equal closing count then shows that no other symbol maps to an opener.
  EXPECT_EQ(opening, 71);
  EXPECT_EQ(closing, 71);
}

struct TypeCase {
  char16_t unit;
  int type;
};

class CharTypeSpot : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CharTypeSpot, Matches) {
  EXPECT_EQ(tr::CharType(GetParam().unit), GetParam().type)
      << std::hex << static_cast<int>(GetParam().unit);
}

// Pins the edges of the type ranges: U+9FA5 is the last CJK unit that is a word of its own, and
// U+9FA6 is a letter. The Thai digit U+0E51 stays SINGLE although it is a decimal digit, form feed
// is a letter and not a space, and a surrogate is typed as a single unit.
INSTANTIATE_TEST_SUITE_P(
    Units, CharTypeSpot,
    ::testing::Values(TypeCase{0x0000, 4}, TypeCase{0x000C, 2}, TypeCase{u'|', 2},
                      TypeCase{u'~', 3}, TypeCase{u'7', 5}, TypeCase{0x0E51, 1},
                      TypeCase{0x30FB, 1}, TypeCase{0x9FA5, 1}, TypeCase{0x9FA6, 2},
                      TypeCase{0xFFFF, 0}, TypeCase{0x180E, 2}, TypeCase{0x166D, 3},
                      TypeCase{0x2E42, 3}, TypeCase{0x2E43, 2}, TypeCase{0x3000, 4},
                      TypeCase{u'$', 3}, TypeCase{u'_', 3}, TypeCase{0xD800, 2},
                      TypeCase{0xE000, 2}, TypeCase{0x0660, 5}));

// The functions and the tables differ for brackets only: LowerCaseCh returns '(' unchanged while
// LowerCloseTable gives ')'.
struct FoldCase {
  char16_t unit;
  char16_t lower;  // LowerCaseCh
  char16_t upper;  // UpperCaseCh
  char16_t close;  // LowerCloseTable
  char16_t open;   // UpperOpenTable
};

class FoldSpot : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldSpot, Matches) {
  const FoldCase& f = GetParam();
  EXPECT_EQ(tr::LowerCaseCh(f.unit), f.lower);
  EXPECT_EQ(tr::UpperCaseCh(f.unit), f.upper);
  EXPECT_EQ(tr::LowerCloseTable[f.unit], f.close);
  EXPECT_EQ(tr::UpperOpenTable[f.unit], f.open);
}

// Some mappings run one way only: U+0130 lowers to 'i', but 'i' does not come back to it. U+01C5
// is a title-case letter, so both directions change it. U+00DF has no upper case of a single unit
// and stays as it is.
INSTANTIATE_TEST_SUITE_P(Units, FoldSpot,
                         ::testing::Values(FoldCase{u'(', u'(', u'(', u')', u'('},
                                           FoldCase{u')', u')', u')', u')', u'('},
                                           FoldCase{u'A', u'a', u'A', u'a', u'A'},
                                           FoldCase{u'a', u'a', u'A', u'a', u'A'},
                                           FoldCase{0x0130, 0x0069, 0x0130, 0x0069, 0x0130},
                                           FoldCase{0x2126, 0x03C9, 0x2126, 0x03C9, 0x2126},
                                           FoldCase{0x00DF, 0x00DF, 0x00DF, 0x00DF, 0x00DF},
                                           FoldCase{0x0131, 0x0131, 0x0049, 0x0131, 0x0049},
                                           FoldCase{0x017F, 0x017F, 0x0053, 0x017F, 0x0053},
                                           FoldCase{0x00B5, 0x00B5, 0x039C, 0x00B5, 0x039C},
                                           FoldCase{0x1F80, 0x1F80, 0x1F88, 0x1F80, 0x1F88},
                                           FoldCase{0x01C5, 0x01C6, 0x01C4, 0x01C6, 0x01C4},
                                           FoldCase{0x1C90, 0x1C90, 0x1C90, 0x1C90, 0x1C90},
                                           FoldCase{0x10D0, 0x10D0, 0x10D0, 0x10D0, 0x10D0},
                                           FoldCase{0xA7AE, 0xA7AE, 0xA7AE, 0xA7AE, 0xA7AE},
                                           FoldCase{0x13A0, 0xAB70, 0x13A0, 0xAB70, 0x13A0},
                                           FoldCase{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                           FoldCase{u'<', u'<', u'<', u'>', u'<'},
                                           FoldCase{0x2308, 0x2308, 0x2308, 0x2308, 0x2308}));

// Folding through LowerCloseTable directly would turn the '(' into ')'; LowerCaseCh leaves symbols
// and the separator alone.
TEST(LowerCaseStr, KeepsSeparators) {
  std::u16string s = u"AB\uFFFFC(";
  tr::LowerCaseStr(s.data());
  EXPECT_EQ(s, u"ab\uFFFFc(");
}

struct SplitCase {
  const char16_t* src;
  int flags;
  const char16_t* want;  // '|' shows the separator
  // Counts separators, not tokens: "e-mail" kept whole gives 0, the same as an empty output.
  int count;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, Tokens) {
  const SplitCase& c = GetParam();
  char16_t dst[64];
  EXPECT_EQ(tr::SplitWordSimple(c.src, dst, 64, c.flags), c.count);
  EXPECT_EQ(Show(dst), c.want);
}

// A symbol joins what follows only if that is a letter, digit or symbol. In "a..." the first two
// dots therefore count as letters, while the last, before the NUL, stays a symbol: "a..|.". With
// SPLIT_KEEP_SPACE, "a  b" gets one blank, as the second space finds a separator already written.
// In "中 a" the ideograph has written its own separator, so no blank appears. Flags 9 and 10 are
// SPLIT_SYMBOL_AS_SPACE with SPLIT_LOWERCASE and with SPLIT_KEEP_SPACE.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(
        SplitCase{u"Hello, World", 0, u"Hello|,|World", 2},
        SplitCase{u"Hello, World", 9, u"hello|world", 1}, SplitCase{u"e-mail", 0, u"e-mail", 0},
        SplitCase{u"e-mail", tr::SPLIT_KEEP_SYMBOL, u"e|-|mail", 2},
        SplitCase{u"(a)", 0, u"(a|)", 1}, SplitCase{u"(a)", tr::SPLIT_KEEP_SYMBOL, u"(|a|)", 2},
        SplitCase{u"(a)", tr::SPLIT_SYMBOL_AS_SPACE, u"a", 0},
        SplitCase{u"(a)", tr::SPLIT_SYMBOL_AS_SPACE | tr::SPLIT_KEEP_SYMBOL, u"a", 0},
        SplitCase{u"abc123", 0, u"abc123", 0}, SplitCase{u"中文ab", 0, u"中|文|ab", 2},
        SplitCase{u"ab中文", 0, u"ab|中|文", 2},
        SplitCase{u"a  b", tr::SPLIT_KEEP_SPACE, u"a |b", 1},
        SplitCase{u"a ", tr::SPLIT_KEEP_SPACE, u"a", 0},
        SplitCase{u"中 a", tr::SPLIT_KEEP_SPACE, u"中|a", 1}, SplitCase{u"  a b  ", 0, u"a|b", 1},
        SplitCase{u"", 0, u"", 0}, SplitCase{u" \t\r\n", 0, u"", 0},
        SplitCase{u"a\uFFFFb", 0, u"a|b", 1},
        SplitCase{u"AB\uFFFFC", tr::SPLIT_LOWERCASE, u"ab|c", 1},
        SplitCase{u"x(a)", 10, u"x |a", 1}, SplitCase{u"...", 9, u"", 0},
        SplitCase{u"a...", 0, u"a..|.", 1}, SplitCase{u"a.", 0, u"a|.", 1}));

TEST(Split, RefusesTinyBuffers) {
  char16_t dst[2] = {u'z', u'z'};
  EXPECT_EQ(tr::SplitWordSimple(u"ab", dst, 1, 0), -1);
  EXPECT_EQ(tr::SplitWordSimple(u"ab", dst, 0, 0), -1);
  EXPECT_EQ(tr::SplitWordSimple(u"ab", dst, -5, 0), -1);
  EXPECT_EQ(dst[0], u'z');
  EXPECT_EQ(tr::SplitWordSimple(u"ab", nullptr, 10, 0), -1);
  // Two units hold one character and the NUL, so the split stops at 'b'. A cut output is no error
  // and returns its own count.
  EXPECT_EQ(tr::SplitWordSimple(u"ab", dst, 2, 0), 0);
  EXPECT_EQ(std::u16string(dst), u"a");
  // dst still holds "a" here, so the zero below shows that a null src clears the buffer.
  EXPECT_EQ(tr::SplitWordSimple(nullptr, dst, 2, 0), 0);
  EXPECT_EQ(dst[0], 0);
}

// Every buffer size from 1 up: nothing is written past the buffer, the output
// is a prefix-shaped cut of the full output and the count matches it.
TEST(Split, BufferSizeSweep) {
  const char16_t* texts[] = {u"Hello, World of e-mail (a) 中文ab  x", u"中文日本語テキスト",
                             u"a  b   c    d", u"(x) [y] {z}"};
  const int flagSets[] = {0, 1, 2, 4, 8, 10, 15};
  for (const char16_t* text : texts) {
    for (int flags : flagSets) {
      // Large enough never to cut: one unit of input writes at most three units, and the longest
      // text has fewer than 40.
      std::vector<char16_t> full(256);
      ASSERT_GE(tr::SplitWordSimple(text, full.data(), 256, flags), 0);
      const std::u16string whole(full.data());
      for (int n = 1; n <= static_cast<int>(whole.size()) + 3; ++n) {
        // The split is told n units, so the extra one at index n must keep its '#'.
        std::vector<char16_t> buf(n + 1, u'#');
        const int got = tr::SplitWordSimple(text, buf.data(), n, flags);
        ASSERT_EQ(buf[n], u'#') << "canary overwritten, size " << n;
        // A refused call writes no NUL, so this size must not reach the string built from buf
        // below.
        if (n == 1) {
          EXPECT_EQ(got, -1);
          EXPECT_EQ(buf[0], u'#');
          continue;
        }
        const std::u16string out(buf.data());
        EXPECT_LE(out.size(), static_cast<size_t>(n - 1));
        int seps = 0;
        for (char16_t c : out) seps += c == tr::kTokenSeparator;
        EXPECT_EQ(got, seps) << "size " << n;
        // With flags 0 and size 7, the first text has room for "Hello" and a separator but not for
        // the comma. The separator is trimmed and uncounted, which leaves "Hello" and 0.
        EXPECT_EQ(whole.compare(0, out.size(), out), 0) << "size " << n;
        // Calling back() on an empty string is undefined.
        if (!out.empty()) {
          EXPECT_NE(out.back(), tr::kTokenSeparator);
          EXPECT_NE(out.back(), u' ');
        }
      }
    }
  }
}

}  // namespace
