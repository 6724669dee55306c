// Match rate: the longest common subsequence of the two token lists.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corvasse.h"
#include "corvasse/textrules/text_rules.h"

namespace tr = corvasse_text;

namespace {

struct Token {
  const char16_t* begin;
  int len;
  uint32_t hash;  // tells most unequal pairs apart without a compare

  bool operator==(const Token& o) const {
    return hash == o.hash && len == o.len &&
           std::memcmp(begin, o.begin, sizeof(char16_t) * len) == 0;
  }
};

// Splits text into buf and cuts the output at every separator. The buffer
// has 3 * len + 4 units, of which 3 * len are offered to the split, so a
// length shorter than the text cuts the list where the buffer fills. An empty
// output is one empty token.
std::vector<Token> Tokenize(const char16_t* text, int len, std::vector<char16_t>* buf) {
  const size_t offered = std::min<size_t>(3 * static_cast<size_t>(len), INT_MAX);
  buf->assign(offered + 4, 0);
  tr::SplitWordSimple(text, buf->data(), static_cast<int>(offered),
                      tr::SPLIT_LOWERCASE | tr::SPLIT_SYMBOL_AS_SPACE);
  std::vector<Token> tokens;
  const char16_t* start = buf->data();
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char16_t* p = start;; ++p) {
    if (*p == 0 || *p == tr::kTokenSeparator) {
      tokens.push_back(Token{start, static_cast<int>(p - start), hash});
      if (*p == 0) break;
      start = p + 1;
      hash = 2166136261u;
    } else {
      hash = (hash ^ *p) * 16777619u;
    }
  }
  return tokens;
}

// Length of the longest common subsequence in two rolling rows, sized by the
// shorter list.
int LcsLength(const std::vector<Token>& x, const std::vector<Token>& y) {
  const std::vector<Token>& rows = x.size() >= y.size() ? x : y;
  const std::vector<Token>& cols = x.size() >= y.size() ? y : x;
  std::vector<int> prev(cols.size() + 1, 0), cur(cols.size() + 1, 0);
  for (const Token& r : rows) {
    for (size_t j = 1; j <= cols.size(); ++j) {
      cur[j] = r == cols[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    }
    std::swap(prev, cur);
  }
  return prev[cols.size()];
}

// True when the raw texts agree unit for unit once whitespace is skipped, up
// to the end of the shorter one.
bool SameApartFromSpace(const char16_t* a, const char16_t* b) {
  while (*a && *b) {
    if (tr::CharType(*a) == tr::CHARTYPE_SPACE) {
      ++a;
    } else if (tr::CharType(*b) == tr::CHARTYPE_SPACE) {
      ++b;
    } else if (*a != *b) {
      return false;
    } else {
      ++a;
      ++b;
    }
  }
  return true;
}

}  // namespace

extern "C" int CalMatchRate(const char16_t* a, int lenA, const char16_t* b, int lenB,
                            int /*unusedRate*/) {
  if (a == nullptr || b == nullptr || lenA < 1 || lenB < 1) return 0;
  std::vector<char16_t> bufA, bufB;
  const std::vector<Token> ta = Tokenize(a, lenA, &bufA);
  const std::vector<Token> tb = Tokenize(b, lenB, &bufB);
  const int common = LcsLength(ta, tb);

  // The order of the operations is part of the result: 58 / 200 * 100 gives
  // 28 in double precision, not 29.
  double r = 2.0 * common;
  r = r / static_cast<double>(ta.size() + tb.size());
  r = r * 100.0;
  int rate = static_cast<int>(r);

  // 100 is kept for texts equal apart from whitespace and 99 for equal tokens
  // in texts that differ otherwise.
  if (rate == 100) {
    if (!SameApartFromSpace(a, b)) rate = 99;
  } else if (rate == 99) {
    rate = 98;
  }
  return rate;
}
