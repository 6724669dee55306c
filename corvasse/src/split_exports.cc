// The word split and the text filter built on it.
#include "corvasse.h"
#include "corvasse/textrules/text_rules.h"

namespace tr = corvasse_text;

extern "C" {

int SplitWordSimple(const char16_t* src, char16_t* dst, int dstCount, int flags) {
  return tr::SplitWordSimple(src, dst, dstCount, flags);
}

int TextFilter(const char16_t* src, char16_t* dst, int dstCount, int flags) {
  // A refused split leaves dst unwritten, so it must not be read.
  if (tr::SplitWordSimple(src, dst, dstCount, flags) < 0) {
    if (dst != nullptr && dstCount == 1) dst[0] = 0;
    return 0;
  }
  int n = 0;
  for (; dst[n]; ++n) {
    if (dst[n] == tr::kTokenSeparator) dst[n] = u' ';
  }
  return n;
}

}  // extern "C"
