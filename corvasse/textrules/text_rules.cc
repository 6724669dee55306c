#include "corvasse/textrules/text_rules.h"

namespace TEXT_RULES_NS {

#include "corvasse/textrules/char_tables.inc"

char16_t LowerCaseCh(char16_t c) {
  if (c == kTokenSeparator || CharTypeTable[c] == CHARTYPE_SYMBOL) return c;
  return LowerCloseTable[c];
}

char16_t UpperCaseCh(char16_t c) {
  if (c == kTokenSeparator || CharTypeTable[c] == CHARTYPE_SYMBOL) return c;
  return UpperOpenTable[c];
}

void LowerCaseStr(char16_t* buf) {
  for (; *buf; ++buf) *buf = LowerCaseCh(*buf);
}

namespace {

// The split treats digits as letters, so "abc123" stays one token.
int SplitType(char16_t c) {
  int t = CharTypeTable[c];
  return t == CHARTYPE_DIGIT ? CHARTYPE_LETTER : t;
}

}  // namespace

int SplitWordSimple(const char16_t* src, char16_t* dst, int dstCount, int flags) {
  if (dstCount <= 1 || dst == nullptr) return -1;
  dst[0] = 0;
  if (src == nullptr) return 0;

  const int limit = dstCount - 1;  // output indexes 0 .. dstCount - 2
  int len = 0;
  int count = 0;
  int prev = CHARTYPE_NONE;
  // Every write checks the room left; the first that does not fit ends the
  // split with what is already written.
  auto append = [&](char16_t u) {
    if (len >= limit) return false;
    dst[len++] = u;
    return true;
  };
  for (const char16_t* p = src; *p; ++p) {
    char16_t c = *p;
    if (flags & SPLIT_LOWERCASE) c = LowerCaseCh(c);
    int t = SplitType(c);
    const int next = SplitType(p[1]);  // the NUL is whitespace
    if (t == CHARTYPE_SYMBOL) {
      if (flags & SPLIT_SYMBOL_AS_SPACE) {
        t = CHARTYPE_SPACE;
      } else if ((next == CHARTYPE_LETTER || next == CHARTYPE_SYMBOL) &&
                 !(flags & SPLIT_KEEP_SYMBOL)) {
        t = CHARTYPE_LETTER;
      }
    }

    bool boundary = false;
    if (len > 0 && dst[len - 1] != kTokenSeparator && t != prev) {
      if (!append(kTokenSeparator)) break;
      ++count;
      boundary = true;
    }

    bool fits = true;
    switch (t) {
      case CHARTYPE_SINGLE:
        fits = append(c) && append(kTokenSeparator);
        if (fits) ++count;
        break;
      case CHARTYPE_LETTER:
      case CHARTYPE_SYMBOL:
        fits = append(c);
        break;
      case CHARTYPE_SPACE:
        // The blank takes the place of the separator just written, which
        // moves one unit on; the count stays the same.
        if (boundary && (flags & SPLIT_KEEP_SPACE)) {
          fits = len < limit;
          if (fits) {
            dst[len - 1] = u' ';
            append(kTokenSeparator);
          }
        }
        break;
      default:
        break;
    }
    if (!fits) break;
    prev = t;
  }

  while (len > 0 && (dst[len - 1] == kTokenSeparator || dst[len - 1] == u' ')) {
    if (dst[len - 1] == kTokenSeparator) --count;
    dst[--len] = 0;
  }
  dst[len] = 0;
  return count;
}

}  // namespace TEXT_RULES_NS
