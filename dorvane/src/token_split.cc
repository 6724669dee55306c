#include "token_split.h"

#include "text_fold.h"
#include "text_rules.h"

namespace dorvane {

void SplitTokens(const char16_t* text, char16_t* buf, Tokens* out) {
  out->joined.clear();
  out->ends.clear();
  dorvane_text::SplitWordSimple(text, buf, kSplitBufferUnits - 1,
                                dorvane_text::SPLIT_LOWERCASE | dorvane_text::SPLIT_KEEP_SPACE |
                                    dorvane_text::SPLIT_KEEP_SYMBOL);
  const char16_t* start = buf;
  for (const char16_t* p = buf;; ++p) {
    if (*p == dorvane_text::kTokenSeparator || *p == 0) {
      AppendUtf8(start, static_cast<size_t>(p - start), &out->joined);
      out->ends.push_back(static_cast<uint32_t>(out->joined.size()));
      if (*p == 0) break;
      start = p + 1;
    }
  }
}

}  // namespace dorvane
