#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorvane/src/ext_store.h"
#include "dorvane/src/library_filter.h"
#include "dorvane/src/text_fold.h"

namespace {

struct FoldCase {
  const char* in;
  const char* want;
};

// Invalid sequences are skipped; letters fold, symbols and brackets stay.
const FoldCase kFolds[] = {
    {"Hello (World)", "hello (world)"},
    {"ÄÖÜ Straße İ", "äöü straße i"},
    {"中文ABC", "中文abc"},
    {"a\xff" "b", "ab"},              // invalid byte
    {"a\xc3", "a"},                   // cut sequence at the end
    {"a\xe4\xb8" "b", "ab"},          // cut sequence before an ASCII byte
    {"\xc0\xaf" "x", "x"},            // overlong
    {"\xed\xa0\x80" "y", "y"},        // encoded surrogate
    {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},  // a pair survives
    {"", ""},
};

TEST(TextFold, Table) {
  for (const FoldCase& c : kFolds) EXPECT_EQ(dorvane::FoldText(c.in), c.want) << c.in;
}

TEST(TextFold, LoneSurrogatesAreDropped) {
  const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00};
  std::string out;
  dorvane::AppendUtf8(units, 6, &out);
  EXPECT_EQ(out, "ab\xf0\x9f\x98\x80");
}

// Extraction folds decoded units in place instead of decoding the folded
// UTF-8; both must give the same units for every unit and every text.
TEST(TextFold, FoldingUnitsMatchesDecodingTheFoldedText) {
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    std::u16string one(1, static_cast<char16_t>(u));
    dorvane::FoldUnits(&one);
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    ASSERT_NE(one[0], 0) << u;
    ASSERT_EQ(one[0] >= 0xD800 && one[0] <= 0xDFFF, surrogate) << u;
    std::u16string twice = one;
    dorvane::FoldUnits(&twice);
    ASSERT_EQ(twice, one) << u;  // folding twice changes nothing
    if (surrogate) {
      ASSERT_EQ(one[0], u) << u;
    }
  }
  std::vector<std::string> texts;
  for (const FoldCase& c : kFolds) texts.emplace_back(c.in);
  texts.emplace_back("\xef\xbf\xbf" " x ‘Q’ İΩ");  // U+FFFF, curly quotes, U+0130, U+2126
  for (const std::string& t : texts) {
    std::u16string direct;
    dorvane::Utf8ToUtf16(t, &direct);
    dorvane::FoldUnits(&direct);
    std::u16string via_text;
    dorvane::Utf8ToUtf16(dorvane::FoldText(t.c_str()), &via_text);
    EXPECT_EQ(direct, via_text) << t;
  }
}

TEST(TextFold, AsciiLoweringLeavesOtherBytes) { EXPECT_EQ(dorvane::LowerAscii("ÄPFEL Tree"), "Äpfel tree"); }

struct FilterCase {
  const char* list;
  std::vector<std::string> ids;
};

const FilterCase kFilters[] = {
    {"3", {"3"}},         {"4,9", {"4", "9"}}, {"4,,,9", {"4", "9"}},
    {",4", {"", "4"}},    {"4,", {"4", ""}},   {"", {""}},
    {" 3 ,x", {" 3 ", "x"}},
};

TEST(LibraryFilter, Parsing) {
  for (const FilterCase& c : kFilters) EXPECT_EQ(dorvane::LibraryFilter(c.list).ids(), c.ids) << c.list;
}

TEST(LibraryFilter, Passing) {
  dorvane::ExtStore store;
  store.add(1, "3_10");
  store.add(1, "4_7");
  store.add(2, "plain");
  store.add(3, "_5");
  EXPECT_TRUE(dorvane::LibraryFilter("4,9").passes(store, 1));
  EXPECT_FALSE(dorvane::LibraryFilter("5").passes(store, 1));
  EXPECT_TRUE(dorvane::LibraryFilter("0").passes(store, 1));
  EXPECT_FALSE(dorvane::LibraryFilter("0").passes(store, 2));
  EXPECT_FALSE(dorvane::LibraryFilter("0").passes(store, 99));
  EXPECT_TRUE(dorvane::LibraryFilter("").passes(store, 3));  // an empty library part matches the empty id
}

}  // namespace
