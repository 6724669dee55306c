/*
 * Folds text through UTF-16, one unit at a time, while LowerAscii works directly on bytes.
 */
#include "dorvane/src/text_fold.h"

#include <cstdint>

#include "corvasse/textrules/text_rules.h"

namespace dorvane {
void FoldUnits(std::u16string* units) {
  for (char16_t& u : *units) u = dorvane_text::LowerCaseCh(u);
}

std::string FoldText(const char* utf8) {
  std::u16string units;
  Utf8ToUtf16(utf8, &units);
  FoldUnits(&units);
  std::string out;
  out.reserve(units.size() + 8);
  AppendUtf8(units.data(), units.size(), &out);
  return out;
}

std::string LowerAscii(const char* s) {
  std::string key(s);
  for (char& c : key) {
    // Bytes of multi-byte UTF-8 sequences are outside A-Z, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace dorvane
