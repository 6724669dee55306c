/*
 * Maps ISO codes to the numeric language ids through a fixed table. The lookup folds the caller's
 * code to lower case and walks the rows once, returning at an exact match and otherwise falling
 * back to the first row of the same language. The row order is therefore part of the result.
 */
#include "corvasse/src/lang_table.h"

#include <string>

#include "corvasse.h"

namespace corvasse {

// #id spells the constant's name into the row, so name and id cannot drift apart.
#define ROW(id, iso) \
  { id, #id, iso }
// ISO codes must be lower case here, since only the caller's code is folded. Of the three "zh"
// rows the first, LANGID_CHS, answers for a bare "zh" or an unlisted region.
const LangRow kLangTable[] = {
    ROW(LANGID_CHS, u"zh-cn"), ROW(LANGID_ENG, u"en"),      ROW(LANGID_JPN, u"ja"),
    ROW(LANGID_FRE, u"fr"),    ROW(LANGID_GER, u"de"),      ROW(LANGID_RUS, u"ru"),
    ROW(LANGID_KORS, u"ko"),   ROW(LANGID_zhCHT, u"zh-hk"), ROW(LANGID_DUM, u"nl"),
    ROW(LANGID_ITA, u"it"),    ROW(LANGID_SPA, u"es"),      ROW(LANGID_POR, u"pt"),
    ROW(LANGID_ARA, u"ar"),    ROW(LANGID_TUR, u"tr"),      ROW(LANGID_UIG, u"ug"),
    ROW(LANGID_PER, u"fa"),    ROW(LANGID_MON, u"mn"),      ROW(LANGID_IND, u"id"),
    ROW(LANGID_MAY, u"ms"),    ROW(LANGID_THA, u"th"),      ROW(LANGID_VIE, u"vi"),
    ROW(LANGID_LAO, u"lo"),    ROW(LANGID_INC, u"hi"),      ROW(LANGID_BEN, u"bn"),
    ROW(LANGID_KHM, u"km"),    ROW(LANGID_NEP, u"ne"),      ROW(LANGID_UKR, u"uk"),
    ROW(LANGID_DAN, u"da"),    ROW(LANGID_NOR, u"no"),      ROW(LANGID_FIN, u"fi"),
    ROW(LANGID_GRE, u"el"),    ROW(LANGID_POL, u"pl"),      ROW(LANGID_RU, u"ro"),
    ROW(LANGID_BUL, u"bg"),    ROW(LANGID_CZE, u"cs"),      ROW(LANGID_SLO, u"sk"),
    ROW(LANGID_HUN, u"hu"),    ROW(LANGID_LAT, u"la"),      ROW(LANGID_HEB, u"he"),
    ROW(LANGID_YID, u"yi"),    ROW(LANGID_SWE, u"sv"),      ROW(LANGID_HRV, u"hr"),
    ROW(LANGID_ALB, u"sq"),    ROW(LANGID_BUR, u"my"),      ROW(LANGID_CHT, u"zh-tw"),
    ROW(LANGID_TGL, u"tl"),    ROW(LANGID_HAZ, u"kk"),      ROW(LANGID_HMN, nullptr),
    ROW(LANGID_SOM, u"so"),    ROW(LANGID_SRP, u"sr"),      ROW(LANGID_UZB, u"uz"),
    ROW(LANGID_SLV, u"sl"),
};
#undef ROW
const size_t kLangTableSize = sizeof(kLangTable) / sizeof(kLangTable[0]);

}  // namespace corvasse

extern "C" int GetLangIDByISOCode(const char16_t* code) {
  if (code == nullptr) return -1;
  char16_t folded[128];
  const size_t len = std::char_traits<char16_t>::length(code);
  // 127 units leave room for the NUL in folded; a longer code is cut.
  const int srcLen = len > 127 ? 127 : static_cast<int>(len);
  // An empty code has srcLen 0, which LowerCase refuses, hence the -1.
  if (LowerCase(code, srcLen, folded, 128) != 0) return -1;

  // A code that agrees in its first two units (the language without its
  // region) falls back to the first such row.
  int candidate = 0;
  for (size_t i = 0; i < corvasse::kLangTableSize; ++i) {
    const char16_t* iso = corvasse::kLangTable[i].iso;
    // A code of one unit has its NUL at folded[1] and so matches no row, which gives 0.
    if (iso == nullptr || iso[0] != folded[0] || iso[1] != folded[1]) continue;
    if (candidate == 0) candidate = corvasse::kLangTable[i].id;
    // An exact row wins even after a candidate was noted: "zh-TW" notes 1 at "zh-cn", then returns
    // 45 at "zh-tw". "en-US" finds no exact row and ends with the candidate 2.
    if (std::u16string_view(iso) == std::u16string_view(folded)) return corvasse::kLangTable[i].id;
  }
  return candidate;
}
