// The built-in table of languages: numeric id, constant name and ISO code.
#pragma once

#include <cstddef>

namespace corvasse {

enum LangId : int {
  LANGID_CHS = 1,
  LANGID_ENG = 2,
  LANGID_JPN = 3,
  LANGID_FRE = 4,
  LANGID_GER = 5,
  LANGID_RUS = 6,
  LANGID_KORS = 7,
  LANGID_zhCHT = 8,
  LANGID_DUM = 9,
  LANGID_ITA = 10,
  LANGID_SPA = 11,
  LANGID_POR = 12,
  LANGID_ARA = 13,
  LANGID_TUR = 14,
  LANGID_UIG = 15,
  LANGID_PER = 16,
  LANGID_MON = 17,
  LANGID_IND = 18,
  LANGID_MAY = 19,
  LANGID_THA = 20,
  LANGID_VIE = 21,
  LANGID_LAO = 22,
  LANGID_INC = 23,
  LANGID_BEN = 24,
  LANGID_KHM = 25,
  LANGID_NEP = 26,
  LANGID_UKR = 27,
  LANGID_DAN = 28,
  LANGID_NOR = 29,
  LANGID_FIN = 30,
  LANGID_GRE = 31,
  LANGID_POL = 32,
  LANGID_RU = 33,
  LANGID_BUL = 34,
  LANGID_CZE = 35,
  LANGID_SLO = 36,
  LANGID_HUN = 37,
  LANGID_LAT = 38,
  LANGID_HEB = 39,
  LANGID_YID = 40,
  LANGID_SWE = 41,
  LANGID_HRV = 42,
  LANGID_ALB = 43,
  LANGID_BUR = 44,
  LANGID_CHT = 45,
  LANGID_TGL = 48,
  LANGID_HAZ = 49,
  LANGID_HMN = 50,
  LANGID_SOM = 52,
  LANGID_SRP = 53,
  LANGID_UZB = 54,
  LANGID_SLV = 55,
};

struct LangRow {
  int id;
  const char* name;     // the constant's name
  const char16_t* iso;  // nullptr when the language has no ISO code
};

// The rows in lookup order.
extern const LangRow kLangTable[];
extern const size_t kLangTableSize;

}  // namespace corvasse
