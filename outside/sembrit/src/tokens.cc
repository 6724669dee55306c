/*
 * Turns a text into lower-cased word tokens, handed out as views into one caller-owned buffer, and
 * compares two raw texts unit by unit past their whitespace.
 */
#include "outside/sembrit/src/tokens.h"

#include "corvasse/textrules/text_rules.h"

namespace sembrit {

void Tokenize(const char16_t* text, size_t len, std::u16string* scratch,
              std::vector<std::u16string_view>* out) {
  // Each unit yields at most itself and one separator, so 3 * len + 4 never
  // cuts the split short.
  scratch->assign(3 * len + 4, u'\0');
  text_rules::SplitWordSimple(text, scratch->data(), static_cast<int>(3 * len),
                              text_rules::SPLIT_LOWERCASE | text_rules::SPLIT_SYMBOL_AS_SPACE);
  // The view ends at the first NUL; refilling scratch for another text invalidates the tokens cut
  // earlier.
  std::u16string_view all(scratch->data());
  size_t start = 0;
  for (;;) {
    size_t sep = all.find(text_rules::kTokenSeparator, start);
    if (sep == std::u16string_view::npos) {
      out->push_back(all.substr(start));
      return;
    }
    out->push_back(all.substr(start, sep - start));
    start = sep + 1;
  }
}

bool SameApartFromWhitespace(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB) {
  size_t i = 0, j = 0;
  while (i < lenA && j < lenB) {
    if (text_rules::CharType(a[i]) == text_rules::CHARTYPE_SPACE) {
      ++i;
    } else if (text_rules::CharType(b[j]) == text_rules::CHARTYPE_SPACE) {
      ++j;
    } else {
      if (a[i] != b[j]) return false;
      ++i;
      ++j;
    }
  }
  // Running out of either text counts as equal: "ab" against "abc" gives true, as does an empty
  // text against anything.
  return true;
}

}  // namespace sembrit
