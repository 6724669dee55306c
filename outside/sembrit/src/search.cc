/*
 * Computes a pair's match rate directly with a full LCS table over tokens, and runs indexed
 * searches by handing QuerySearch the limits and the reused scratch buffers.
 */
#include "outside/sembrit/src/search.h"

#include <algorithm>
#include <string>

#include "outside/sembrit/src/query_search.h"
#include "outside/sembrit/src/rate.h"
#include "outside/sembrit/src/tokens.h"

namespace sembrit {

int MatchRate(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB) {
  if (!a || !b || lenA < 1 || lenB < 1) return 0;
  std::u16string sa, sb;
  std::vector<std::u16string_view> ta, tb;
  Tokenize(a, lenA, &sa, &ta);
  Tokenize(b, lenB, &sb, &tb);
  std::vector<uint32_t> prev(tb.size() + 1, 0), cur(tb.size() + 1, 0);
  for (size_t i = 0; i < ta.size(); ++i) {
    for (size_t j = 0; j < tb.size(); ++j) {
      // Stale values in cur are harmless: each cell is overwritten before it is read, and cell 0
      // stays 0. Tokens x y z against x z give 2.
      cur[j + 1] = ta[i] == tb[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
    }
    std::swap(prev, cur);
  }
  // After the last swap the finished row is in prev, not cur.
  const int r = TokenRate(prev[tb.size()], static_cast<uint32_t>(ta.size()),
                          static_cast<uint32_t>(tb.size()));
  // The texts themselves are compared only at token rate 100.
  return FinalRate(r, r == 100 && SameApartFromWhitespace(a, lenA, b, lenB));
}

std::vector<Hit> Searcher::Search(const Index& index, const char16_t* query, size_t len,
                                  const std::vector<int32_t>& libs, int floor, size_t k) {
  // Reset before the early return, so that lastVerified() gives 0 for an empty request.
  scratch_.verified = 0;
  if (len == 0 || k == 0 || libs.empty()) return {};
  return QuerySearch(index, limits_, &scratch_, query, len, libs, floor, k).Run();
}

}  // namespace sembrit
