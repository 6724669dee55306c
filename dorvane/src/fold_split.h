// Query fold and token split of term extraction in one pass over UTF-8.
//
// Gives exactly the tokens of SplitTokens on the folded units of the text
// (decoding as Utf8ToUtf16 does, folding with the lower-case rule), with
// the same 4094-unit output limit, without the UTF-16 copy, the split
// buffer and the second pass that cuts and encodes the tokens.
#pragma once

#include "dorvane/src/token_split.h"

namespace dorvane {

// The CJK ideographs that the character tables make single-unit words
// folding to themselves (a test holds the tables to it): the split takes
// them without reading a table, so a CJK query touches no table line.
constexpr char16_t kIdeographFirst = 0x4E00;
constexpr char16_t kIdeographLast = 0x9FA5;

// Folds and splits the NUL-terminated UTF-8 text into out.
void FoldSplitTokens(const char* utf8, Tokens* out);

}  // namespace dorvane
