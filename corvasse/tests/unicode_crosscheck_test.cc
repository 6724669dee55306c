// Checks every BMP unit of the three tables against the Unicode 8.0 general
// categories (a fixture derived from the Unicode 8.0 data) and the simple
// case mappings of the installed UnicodeData.txt, restricted to units that
// are assigned in 8.0.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvasse/textrules/text_rules.h"

namespace tr = textrules_test;

namespace {

struct Ucd {
  std::vector<std::string> category = std::vector<std::string>(65536, "Cn");
  std::vector<int> lower = std::vector<int>(65536, -1);
  std::vector<int> upper = std::vector<int>(65536, -1);
  std::vector<bool> listed = std::vector<bool>(65536, false);  // in UnicodeData.txt
};

bool LoadCategories(Ucd* ucd) {
  std::ifstream in(std::string(CORVASSE_TEST_DATA) + "/ucd8_bmp.txt");
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned lo = 0, hi = 0;
    char cat[3] = {};
    if (std::sscanf(line.c_str(), "%x %x %2s", &lo, &hi, cat) != 3 || hi > 0xFFFF) return false;
    for (unsigned c = lo; c <= hi; ++c) ucd->category[c] = cat;
  }
  return true;
}

bool LoadUnicodeData(Ucd* ucd) {
  std::ifstream in(UNICODE_DATA_TXT);
  if (!in) return false;
  std::string line;
  unsigned rangeStart = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) f.push_back(field);
    while (f.size() < 15) f.emplace_back();
    const unsigned cp = std::stoul(f[0], nullptr, 16);
    if (cp > 0xFFFF) continue;
    if (f[1].find(", First>") != std::string::npos) {
      rangeStart = cp;
      continue;
    }
    const unsigned from = f[1].find(", Last>") != std::string::npos ? rangeStart : cp;
    for (unsigned c = from; c <= cp; ++c) ucd->listed[c] = true;
    if (!f[13].empty()) ucd->lower[cp] = std::stoi(f[13], nullptr, 16);
    if (!f[12].empty()) ucd->upper[cp] = std::stoi(f[12], nullptr, 16);
  }
  return true;
}

int ExpectedType(const Ucd& ucd, unsigned c) {
  const std::string& cat = ucd.category[c];
  if (c == 0xFFFF) return tr::CHARTYPE_NONE;
  if ((c >= 0x0E00 && c <= 0x0E7F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FA5))
    return tr::CHARTYPE_SINGLE;
  if (c == 0 || c == 9 || c == 10 || c == 11 || c == 13 || cat == "Zs") return tr::CHARTYPE_SPACE;
  if (cat == "Nd") return tr::CHARTYPE_DIGIT;
  if (c < 0x80) {
    const bool sym = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                     (c >= 0x5B && c <= 0x60) || c == 0x7B || c == 0x7D || c == 0x7E;
    return sym ? tr::CHARTYPE_SYMBOL : tr::CHARTYPE_LETTER;
  }
  return cat[0] == 'P' ? tr::CHARTYPE_SYMBOL : tr::CHARTYPE_LETTER;
}

// The 8.0 mapping of c, or c itself when either end is not assigned in 8.0.
char16_t Mapping(const Ucd& ucd, const std::vector<int>& map, unsigned c) {
  const int to = map[c];
  if (to < 0 || to > 0xFFFF || ucd.category[c] == "Cn" || ucd.category[to] == "Cn") return c;
  return static_cast<char16_t>(to);
}

TEST(UnicodeCrossCheck, EveryBmpUnit) {
  Ucd ucd;
  ASSERT_TRUE(LoadCategories(&ucd));
  ASSERT_TRUE(LoadUnicodeData(&ucd)) << UNICODE_DATA_TXT;
  int mismatches = 0;
  for (unsigned c = 0; c < 65536 && mismatches < 20; ++c) {
    // A unit assigned in 8.0 is still assigned in any later version.
    if (ucd.category[c] != "Cn" && !ucd.listed[c]) {
      ADD_FAILURE() << "U+" << std::hex << c << " assigned in 8.0 but not listed";
      ++mismatches;
    }
    const int type = tr::CharTypeTable[c];
    if (type != ExpectedType(ucd, c)) {
      ADD_FAILURE() << "type of U+" << std::hex << c << " is " << type;
      ++mismatches;
    }
    // Symbols carry the bracket pairs instead of case mappings; they are
    // checked by the pair tests.
    if (type == tr::CHARTYPE_SYMBOL) continue;
    if (tr::LowerCloseTable[c] != Mapping(ucd, ucd.lower, c)) {
      ADD_FAILURE() << "lower of U+" << std::hex << c;
      ++mismatches;
    }
    if (tr::UpperOpenTable[c] != Mapping(ucd, ucd.upper, c)) {
      ADD_FAILURE() << "upper of U+" << std::hex << c;
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
