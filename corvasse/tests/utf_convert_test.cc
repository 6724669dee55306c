/*
 * Runs the conversions between UTF-8 and UTF-16 over tables of valid and malformed input.
 * Malformed parts are expected to be dropped while the text around them survives, and the bool
 * result tells whether anything was dropped. Each row goes through both overloads, the one that
 * fills a string and the one that returns it, and both must give the same text.
 */
#include "corvasse/textrules/utf_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using utf_test::Utf16ToUtf8;
using utf_test::Utf8ToUtf16;

struct FromUtf8Case {
  const char* title;
  // A std::string, so that a row can hold a NUL. Literals are split before a 'b' because "\xffb"
  // would be read as one hex escape.
  std::string in;
  std::u16string want;
  bool clean;
};

// What is skipped, and where decoding goes on after it.
const FromUtf8Case kFromUtf8[] = {
    {"ascii", "abc", u"abc", true},
    {"two and three bytes", "\xc3\xa4\xe4\xb8\xad", u"\u00e4\u4e2d", true},
    {"four bytes make a pair", "\xf0\x9f\x98\x80", u"\U0001F600", true},
    {"highest code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF", true},
    {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    {"invalid byte",
     "a\xff"
     "b",
     u"ab", false},
    {"lone continuation byte",
     "a\x80"
     "b",
     u"ab", false},
    {"cut at the end", "a\xc3", u"a", false},
    {"cut before ASCII keeps the ASCII",
     "a\xe4\xb8"
     "b",
     u"ab", false},
    {"cut before a lead keeps the next character", "\xe4\xc3\xa4", u"\u00e4", false},
    {"overlong",
     "\xc0\xaf"
     "x",
     u"x", false},
    {"overlong three bytes",
     "\xe0\x80\xaf"
     "x",
     u"x", false},
    {"encoded surrogate",
     "\xed\xa0\x80"
     "y",
     u"y", false},
    {"above U+10FFFF",
     "\xf4\x90\x80\x80"
     "z",
     u"z", false},
    {"empty", "", u"", true},
};

TEST(Utf8ToUtf16, SkipsInvalidSequences) {
  for (const FromUtf8Case& c : kFromUtf8) {
    // The old content must be replaced, not appended to; the "empty" row would otherwise leave
    // "old" behind.
    std::u16string out = u"old";
    EXPECT_EQ(Utf8ToUtf16(c.in, &out), c.clean) << c.title;
    EXPECT_EQ(out, c.want) << c.title;
    EXPECT_EQ(Utf8ToUtf16(c.in), c.want) << c.title;
  }
}

struct ToUtf8Case {
  const char* title;
  std::u16string in;
  std::string want;
  bool clean;
};

// A lone surrogate costs only itself: after 0xD800 the 'b' is still converted. In the swapped pair
// neither half has its partner, so both go. U+FFFF is an ordinary three-byte character here.
const ToUtf8Case kToUtf8[] = {
    {"ascii", u"abc", "abc", true},
    {"bmp", u"\u00e4\u4e2d\uffff", "\xc3\xa4\xe4\xb8\xad\xef\xbf\xbf", true},
    {"pair", u"\U0001F600", "\xf0\x9f\x98\x80", true},
    {"lone high keeps the next unit", std::u16string{0xD800, u'b'}, "b", false},
    {"lone low", std::u16string{u'a', 0xDC00}, "a", false},
    {"high at the end", std::u16string{u'a', 0xD83D}, "a", false},
    {"swapped pair", std::u16string{0xDE00, 0xD83D}, "", false},
    {"empty", u"", "", true},
};

TEST(Utf16ToUtf8, SkipsLoneSurrogates) {
  for (const ToUtf8Case& c : kToUtf8) {
    std::string out = "old";
    EXPECT_EQ(Utf16ToUtf8(c.in, &out), c.clean) << c.title;
    EXPECT_EQ(out, c.want) << c.title;
    EXPECT_EQ(Utf16ToUtf8(c.in), c.want) << c.title;
  }
}

TEST(AppendUtf8, AppendsAndEncodeNeverPassesThreeBytesPerUnit) {
  std::string out = "x";
  const char16_t units[] = {0x4E2D, 0xD83D, 0xDE00};
  utf_test::AppendUtf8(units, 3, &out);
  EXPECT_EQ(out, "x\xe4\xb8\xad\xf0\x9f\x98\x80");
  char buf[9];
  // Three units need at most 9 bytes, the size of buf. The ideograph takes 3 and the surrogate
  // pair 4 for its two units, which makes 7.
  bool skipped = false;
  EXPECT_EQ(utf_test::EncodeUtf8(units, 3, buf, &skipped), 7u);
  EXPECT_FALSE(skipped);
}

}  // namespace
