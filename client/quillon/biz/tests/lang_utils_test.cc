#include "client/quillon/biz/lang_utils.h"

#include <gtest/gtest.h>

#include <set>

namespace quillon {
namespace {

TEST(LangUtilsTest, TableHoldsItsRowsInOrder) {
  const auto& rows = TLangUtils::Rows();
  ASSERT_EQ(rows.size(), 54u);
  EXPECT_EQ(rows.front().LcidLang, 2052);
  EXPECT_EQ(rows.back().LcidLang, -57);
  std::set<int32_t> numbers;
  for (const auto& row : rows) numbers.insert(row.BrenuxLang);
  for (int32_t absent : {13, 20, 44}) EXPECT_EQ(numbers.count(absent), 0u) << absent;
  const std::vector<int32_t> ids = TLangUtils::Lcids();
  ASSERT_EQ(ids.size(), rows.size());
  EXPECT_EQ(ids[8], 3082);  // Spanish comes before Dutch, as in the table
  EXPECT_EQ(ids[9], 1043);
}

struct LookupCase {
  int32_t lcid;
  int32_t brenux;
  const char* iso;
  const char* caption;
  const char* short_caption;
};

class LangLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LangLookupTest, FindsTheFirstRowOfTheId) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(TLangUtils::BrenuxLangFromLcid(c.lcid), c.brenux);
  EXPECT_EQ(TLangUtils::Iso639FromLcid(c.lcid), c.iso);
  EXPECT_EQ(TLangUtils::CnCaptionFromLcid(c.lcid, "?"), c.caption);
  EXPECT_EQ(TLangUtils::CnShortCaptionFromLcid(c.lcid, "?"), c.short_caption);
  if (c.brenux != 0) {
    EXPECT_EQ(TLangUtils::LcidFromBrenuxLang(c.brenux), c.lcid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LangLookupTest,
    testing::Values(LookupCase{2052, 1, "zh-CN", "简体中文", "中"},
                    LookupCase{1033, 2, "en", "英文", "英"},
                    LookupCase{-50, 50, "", "苗族语", "苗"},
                    // Both have the ISO code km; the id tells them apart.
                    LookupCase{1107, 51, "km", "高棉语", "高棉"},
                    LookupCase{9004, 25, "km", "柬埔寨语", "柬"},
                    LookupCase{-57, 57, "pt-BR", "葡萄牙语(巴西)", "巴葡"},
                    // Unknown ids give 0, empty and the default.
                    LookupCase{0, 0, "", "?", "?"}, LookupCase{4242, 0, "", "?", "?"}));

TEST(LangUtilsTest, UnknownPlatformNumbersGiveZero) {
  for (int32_t n : {0, 13, 20, 44, 58, -1}) EXPECT_EQ(TLangUtils::LcidFromBrenuxLang(n), 0) << n;
}

struct CountCase {
  const char* text;
  int32_t cn;
  int32_t en;
};

class WordCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(WordCountTest, CountsCjkCharactersAndWords) {
  int32_t cn = -1, en = -1;
  TWordCountCls::WordCount(GetParam().text, &cn, &en);
  EXPECT_EQ(cn, GetParam().cn) << GetParam().text;
  EXPECT_EQ(en, GetParam().en) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WordCountTest,
    testing::Values(CountCase{"Hello, world 中文！", 3, 2}, CountCase{"", 0, 0},
                    CountCase{" \t\r\n ", 0, 0},
                    // U+3000 ends a word but is not counted itself.
                    CountCase{"ab\u3000cd", 0, 2},
                    // A CJK character ends the word before it.
                    CountCase{"abc中def", 1, 2}, CountCase{"한국어 text", 3, 1},
                    // Curly quotes lie in the CJK range.
                    CountCase{"\u201Cquoted\u201D", 2, 1},
                    // Characters beyond the ranges are word characters.
                    CountCase{"\U00020000\U00020001", 0, 1}, CountCase{"3.5 km", 0, 2},
                    // Bytes that are no UTF-8 belong to a word.
                    CountCase{"a\xff\xfe b", 0, 2}, CountCase{"\xe4\xb8", 0, 1}));

}  // namespace
}  // namespace quillon
