/*
 * Checks which terms are extracted from a text, in what order, and how the library filter selects
 * them. A table of cases runs against one small dictionary built anew for each case; two separate
 * tests cover the raw hit array and the printed message for an empty token.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorvane/tests/dict_fixture.h"

namespace {

using dorvane_test::DictTest;
using dorvane_test::Hit;

struct Case {
  const char* name;
  const char* text;
  const char* filter;
  int max;
  std::vector<Hit> want;
};

// The filter is a comma-separated list of ids, matched exactly against the part of a string before
// its underscore; "0" accepts any such id. One matching string lets the term through with all its
// strings, so "3" also returns 4_7 for "multi". Hits are listed from the last match back, which is
// why a maximum of 1 keeps the last.
const Case kCases[] = {
    {"LongestMatchConsumesTokens", "I love New York", "3", 100, {{"new york", "3_10\n"}}},
    {"OtherLibrary", "I love New York", "5", 100, {}},
    {"AllLibraries", "I love New York", "0", 100, {{"new york", "3_10\n"}}},
    {"EmptyFilter", "I love New York", "", 100, {}},
    {"BlankIsPartOfId", "I love New York", " 3", 100, {}},
    {"CommaRuns", "I love New York", ",,5,,3", 100, {{"new york", "3_10\n"}}},
    {"LastMatchFirst", "york and new york", "3", 100, {{"new york", "3_10\n"}, {"york", "3_11\n"}}},
    {"MaxOneKeepsLast", "york and new york", "3", 1, {{"new york", "3_10\n"}}},
    {"ReportedOnce", "York, york and YORK", "3", 100, {{"york", "3_11\n"}}},
    {"TwoStrings", "the multi key", "4,9", 100, {{"multi", "3_10\n4_7\n"}}},
    {"TwoStringsFirstLib", "the multi key", "3", 100, {{"multi", "3_10\n4_7\n"}}},
    {"NoUnderscoreNeverPasses", "plain", "0", 100, {}},
    {"SingleUnitsJoin", "我们学习中文很好", "3", 100, {{"中文", "3_12\n"}}},
    {"SymbolsKeptApart", "send an E-Mail now", "3", 100, {{"e-mail", "3_13\n"}}},
    {"FoldsQuery", "ÜBER alles", "3", 100, {{"über", "3_14\n"}}},
    {"EmptyText", "", "0", 100, {}},
};

class ExtractionCases : public DictTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    // Must come first: it creates the handle that the adds below use.
    DictTest::SetUp();
    Add("new york", "3_10");
    Add("york", "3_11");
    Add("multi", "3_10");
    Add("multi", "4_7");
    Add("plain", "nounderscore");
    Add("中文", "3_12");
    Add("e-mail", "3_13");
    Add("über", "3_14");
  }
};

TEST_P(ExtractionCases, Hits) {
  const Case& c = GetParam();
  EXPECT_EQ(Terms(c.text, c.filter, c.max), c.want);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Dictionary, ExtractionCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictTest, HitArrayIsZeroedAndIdsCarryShard) {
  Add("york", "3_11");
  std::vector<TermHit> hits(3);
  // Filling the array with a nonzero byte makes untouched entries visible: one hit is written, and
  // the other two must be zeroed by the call.
  std::memset(hits.data(), 0x5A, sizeof(TermHit) * hits.size());
  ASSERT_EQ(datrie_dict_get_terms(h_, "new york", "3", hits.data(), 3), 1);
  EXPECT_EQ(hits[0].id, 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&hits[1]);
  for (size_t i = 0; i < 2 * sizeof(TermHit); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// An empty text still yields one empty token, which prints one line although there are no hits.
TEST_F(DictTest, EmptyTokenSpeaks) {
  Add("york", "3_11");
  EXPECT_EQ(dorvane_test::Stdout([&] { Terms("", "3"); }), "error:term is empty!\n");
}

}  // namespace
