// Longest-first term extraction over a token list.
//
// At each position the longest run of tokens whose joined text, trimmed of
// surrounding whitespace, is a key of the trie that passes the filter is a
// match; its tokens are consumed, otherwise one token is. A position whose
// first token begins no key is passed after one walk. The trie is walked
// once along the joined tokens per position, so the cost is bounded by the
// text length times the longest key, not by the number of token runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dorvane/src/cedar_da.h"
#include "dorvane/src/token_split.h"

namespace dorvane {

struct TermMatch {
  std::string_view text;  // the matched key, inside tokens.joined
  int value;              // the key's value in the trie
};

// Appends the distinct matches in discovery order; their texts point into
// tokens. passes(value) is the library filter, asked only for the longest
// candidates until one passes. An empty trimmed token prints
// "error:term is empty!".
void ExtractTerms(const cedar::da& trie, const Tokens& tokens,
                  const std::function<bool(int)>& passes, std::vector<TermMatch>* out);

// The same, keeping its working memory from one text to the next, so a
// dictionary that extracts on every request does not allocate each time.
class TermExtractor {
 public:
  void Extract(const cedar::da& trie, const Tokens& tokens,
               const std::function<bool(int)>& passes, std::vector<TermMatch>* out);

 private:
  // A token end the walk reached: how many tokens it takes, where its text
  // ends and the trie node of that text.
  struct Candidate {
    size_t tokens;
    size_t end;
    int node;
  };
  // Walks the joined tokens from byte start of token i and keeps the
  // candidates that the walk reaches.
  void Walk(const cedar::da& trie, const Tokens& tokens, size_t i, size_t start);
  // Whether the key that ends at trie node `node` was recorded by this
  // extraction (one node per key text); records it when not.
  bool Record(int node);

  std::vector<Candidate> candidates_;
  std::vector<uint32_t> slots_;  // open addressing: 1 + node, 0 = empty
  size_t used_ = 0;
};

// Whitespace as the trim of the extraction sees it (ASCII isspace).
inline bool IsTrimSpace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((0x100003E00ull >> u) & 1) != 0;  // \t \n \v \f \r and blank
}

}  // namespace dorvane
