// Character classes, folding and comparison over the text-rule tables.
#include "corvasse.h"
#include "corvasse/textrules/text_rules.h"

namespace tr = corvasse_text;

namespace {

// Negative arguments are reduced too: -1 becomes 0xFFFF. The result is thus 0 to 65535, which the
// table lookups below rely on for their index.
inline char16_t Unit(int ch) { return static_cast<char16_t>(ch & 0xFFFF); }

template <char16_t (*Fold)(char16_t)>
int FoldInPlace(char16_t* buf) {
  if (buf == nullptr) return -1;
  for (; *buf; ++buf) *buf = Fold(*buf);
  return 0;
}

template <char16_t (*Fold)(char16_t)>
int FoldCopy(const char16_t* src, int srcLen, char16_t* dst, int dstCount) {
  if (src == nullptr || dst == nullptr || srcLen < 1 || dstCount < 1) return -1;
  int n = 0;
  // The limits are tested before src[n] is read, so src needs no NUL within srcLen units. With
  // "HELLO", srcLen 5 and dstCount 4, three units are folded and dst holds "hel"; a dstCount of 1
  // gives an empty text and still returns 0.
  while (n < srcLen && n < dstCount - 1 && src[n]) {
    dst[n] = Fold(src[n]);
    ++n;
  }
  dst[n] = 0;
  return 0;
}

}  // namespace

extern "C" {

int GetCharType(int ch) { return tr::CharType(Unit(ch)); }
char16_t LowerCaseCh(int ch) { return tr::LowerCaseCh(Unit(ch)); }
char16_t UpperCaseCh(int ch) { return tr::UpperCaseCh(Unit(ch)); }
char16_t GetCloseSymbol(int ch) { return tr::LowerCloseTable[Unit(ch)]; }
char16_t GetOpenSymbol(int ch) { return tr::UpperOpenTable[Unit(ch)]; }

int GetSymbolType(int ch) {
  const char16_t c = Unit(ch);
  // Letters must be ruled out first: the two tables change their case as well, so a lower-case
  // letter would pass for a closing bracket.
  if (c == tr::kTokenSeparator || tr::CharType(c) != tr::CHARTYPE_SYMBOL) return SYMTYPE_NONE;
  // The opening table alters only the closing half of a pair: ')' becomes '(' there, while '('
  // stays as it is and is caught by the next test.
  if (tr::UpperOpenTable[c] != c) return SYMTYPE_CLOSE;
  if (tr::LowerCloseTable[c] != c) return SYMTYPE_OPEN;
  return SYMTYPE_SINGLE;
}

int LowerCase2(char16_t* buf) { return FoldInPlace<tr::LowerCaseCh>(buf); }
int UpperCase2(char16_t* buf) { return FoldInPlace<tr::UpperCaseCh>(buf); }

int LowerCase(const char16_t* src, int srcLen, char16_t* dst, int dstCount) {
  return FoldCopy<tr::LowerCaseCh>(src, srcLen, dst, dstCount);
}

int UpperCase(const char16_t* src, int srcLen, char16_t* dst, int dstCount) {
  return FoldCopy<tr::UpperCaseCh>(src, srcLen, dst, dstCount);
}

int CorvasseChICmp(int a, int b) {
  // The sign carries the order, but the value is not limited to -1 and 1: 'A' against 'c' gives 97
  // - 99 = -2, and '(' against ')' gives 0.
  return static_cast<int>(tr::LowerCloseTable[Unit(a)]) -
         static_cast<int>(tr::LowerCloseTable[Unit(b)]);
}

int CorvasseStrICmp(const char16_t* a, const char16_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    // The end is checked before folding, so a text that is a prefix of the other sorts first: "ab"
    // against "ABC" gives -1.
    if (*a == 0 || *b == 0) {
      if (*a == *b) return 0;
      return *a == 0 ? -1 : 1;
    }
    const char16_t fa = tr::LowerCloseTable[*a];
    const char16_t fb = tr::LowerCloseTable[*b];
    if (fa != fb) return fa > fb ? 1 : -1;
  }
}

int IsLatinLikeCh(int ch) { return tr::CharType(Unit(ch)) == tr::CHARTYPE_SINGLE ? 0 : 1; }

int IsLatinLike(const char16_t* text) {
  if (text == nullptr) return -1;
  for (; *text; ++text) {
    if (tr::CharType(*text) == tr::CHARTYPE_SINGLE) return 0;
  }
  return 1;
}

}  // extern "C"
