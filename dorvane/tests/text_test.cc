#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_store.h"
#include "library_filter.h"
#include "text_fold.h"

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
