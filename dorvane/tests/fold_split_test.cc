// The one-pass fold and split of extraction against the shared split run
// on the decoded and folded units.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dorvane/src/fold_split.h"
#include "dorvane/src/text_fold.h"
#include "dorvane/src/token_split.h"

namespace {

dorvane::Tokens ViaSharedSplit(const std::string& text) {
  std::u16string units;
  dorvane::Utf8ToUtf16(text, &units);
  dorvane::FoldUnits(&units);
  std::vector<char16_t> buf(dorvane::kSplitBufferUnits);
  dorvane::Tokens t;
  dorvane::SplitTokens(units.c_str(), buf.data(), &t);
  return t;
}

void ExpectSameTokens(const std::string& text) {
  const dorvane::Tokens want = ViaSharedSplit(text);
  dorvane::Tokens got;
  got.joined = "stale";
  got.ends = {1, 2};
  dorvane::FoldSplitTokens(text.c_str(), &got);
  ASSERT_EQ(got.joined, want.joined) << text;
  ASSERT_EQ(got.ends, want.ends) << text;
}

// Pieces of every class the split tells apart, cased letters, pairs,
// whitespace of several kinds, U+FFFF and broken sequences.
const char* const kPieces[] = {
    "a", "Z", "7", "Ab", " ", "  ", "\t", "\n", "\f", ",", "(", ")", "-", "|", "中", "文",
    "ก", "カ", "ー", "Ä", "ß", "İ", "Ω", "Σ", "٣", "\xe3\x80\x80" /* U+3000 */, "\xc2\xa0",
    "\xef\xbf\xbf" /* U+FFFF */, "\xf0\x9f\x98\x80" /* U+1F600 */, "\xf0\x90\x90\x80" /* U+10400 */,
    "‘", "’", "«", "\xff", "\xc3", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\x80", "é",
};
constexpr size_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);

// The split takes the ideographs of its range without the tables: every
// one of them, next to letters, blanks and other ideographs, gives the
// tokens the tables give.
TEST(FoldSplit, EveryIdeographOfTheShortcut) {
  for (char32_t c = dorvane::kIdeographFirst; c <= dorvane::kIdeographLast; ++c) {
    std::string u;
    dorvane::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c)), &u);
    ExpectSameTokens("A" + u + "b " + u + u + "\xe3\x80\x80" + u);
  }
}

TEST(FoldSplit, Edges) {
  const char* const texts[] = {"", " ", "   ", "a", "a ", " a", "a  b", "中文ab", "Hello, World",
                               "e-mail", "(a)", "x\xef\xbf\xbfy", "中 ", "a\xf0\x9f\x98\x80 b",
                               "\xe3\x80\x80\xe3\x80\x80x"};
  for (const char* t : texts) ExpectSameTokens(t);
}

TEST(FoldSplit, RandomShortTexts) {
  std::mt19937 rng(77);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int pieces = static_cast<int>(rng() % 12);
    for (int p = 0; p < pieces; ++p) text += kPieces[rng() % kPieceCount];
    ExpectSameTokens(text);
  }
}

// Texts whose output crosses the 4094-unit limit, so the cut falls on
// every kind of unit, surrogate pairs and kept blanks included.
TEST(FoldSplit, OutputLimit) {
  std::mt19937 rng(91);
  for (int n = 0; n < 300; ++n) {
    std::string text;
    const size_t target = 3900 + rng() % 600;
    size_t units = 0;
    while (units < target) {
      const char* piece = kPieces[rng() % kPieceCount];
      text += piece;
      units += 2;  // about one unit and one separator per piece
    }
    ExpectSameTokens(text);
  }
  for (const char* fill : {"a", "中", "\xf0\x9f\x98\x80", "a ", "ab ", "\xf0\x9f\x98\x80 "}) {
    for (int pad = 0; pad < 8; ++pad) {
      std::string text(static_cast<size_t>(pad), 'x');
      text += ' ';
      while (text.size() < 20000) text += fill;
      ExpectSameTokens(text);
    }
  }
}

}  // namespace
