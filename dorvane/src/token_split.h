// The token list of a text for term extraction.
//
// The text is split with lower-casing, kept blanks and kept symbols, in a
// buffer of 4096 units of which 4095 are offered to the split, so at most
// 4094 units of tokens come out. A token of letters, digits or symbols that
// was followed by whitespace ends with one blank, so joining consecutive
// tokens gives such words back separated by one blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

constexpr int kSplitBufferUnits = 4096;

struct Tokens {
  std::string joined;           // every token's UTF-8, back to back
  std::vector<uint32_t> ends;   // end offset of each token in joined

  size_t size() const { return ends.size(); }
  uint32_t begin_of(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
  std::string_view token(size_t i) const {
    return std::string_view(joined).substr(begin_of(i), ends[i] - begin_of(i));
  }
};

// Splits the NUL-terminated UTF-16 text using buf (kSplitBufferUnits
// units). An empty output gives one empty token.
void SplitTokens(const char16_t* text, char16_t* buf, Tokens* out);

}  // namespace dorvane
