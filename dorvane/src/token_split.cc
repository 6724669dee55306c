/*
 * Runs the splitter into the caller's buffer, then encodes each separator-delimited run of units
 * as UTF-8 and records its end offset.
 */
#include "dorvane/src/token_split.h"

#include "corvasse/textrules/text_rules.h"
#include "dorvane/src/text_fold.h"

namespace dorvane {

void SplitTokens(const char16_t* text, char16_t* buf, Tokens* out) {
  out->joined.clear();
  out->ends.clear();
  dorvane_text::SplitWordSimple(text, buf, kSplitBufferUnits - 1,
                                dorvane_text::SPLIT_LOWERCASE | dorvane_text::SPLIT_KEEP_SPACE |
                                    dorvane_text::SPLIT_KEEP_SYMBOL);
  size_t units = 0;
  while (buf[units] != 0) ++units;
  // A unit needs at most three bytes, a surrogate pair four for two units, so the loop writes
  // unchecked and the last resize trims.
  out->joined.resize(3 * units);
  char* const base = out->joined.data();
  char* w = base;
  const char16_t* start = buf;
  for (const char16_t* p = buf;; ++p) {
    // The NUL closes the last token as a separator would: "ab", separator, "c" gives ends 2 and 3.
    if (*p == dorvane_text::kTokenSeparator || *p == 0) {
      w += EncodeUtf8(start, static_cast<size_t>(p - start), w);
      out->ends.push_back(static_cast<uint32_t>(w - base));
      if (*p == 0) break;
      start = p + 1;
    }
  }
  out->joined.resize(static_cast<size_t>(w - base));
}

}  // namespace dorvane
