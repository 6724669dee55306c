// Longest-first term extraction over a token list.
//
// At each position the longest run of tokens whose joined text, trimmed of
// surrounding whitespace, is a key of the trie that passes the filter is a
// match; its tokens are consumed, otherwise one token is. A position whose
// first token begins no key is passed after one walk. The trie is walked
// once along the joined tokens per position, so the cost is bounded by the
// text length times the longest key, not by the number of token runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cedar_da.h"
#include "token_split.h"

namespace dorvane {

struct TermMatch {
  std::string text;  // the matched key
  int value;         // the key's value in the trie
};

// Appends the distinct matches in discovery order. passes(value) is the
// library filter. An empty trimmed token prints "error:term is empty!".
void ExtractTerms(const cedar::da& trie, const Tokens& tokens,
                  const std::function<bool(int)>& passes, std::vector<TermMatch>* out);

// Whitespace as the trim of the extraction sees it (ASCII isspace).
inline bool IsTrimSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace dorvane
