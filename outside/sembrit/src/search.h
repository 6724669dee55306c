// Exact top-k retrieval by the token LCS match rate.
//
// Query tokens are taken rarest first. Documents of rare tokens are verified
// at once, which lifts the k-th best rate quickly; the first common token
// switches to counting overlaps over the remaining postings. Three filters
// keep the work small, all exact: a length range (a document of n tokens can
// reach the needed rate only for some n), a prefix filter (a document that
// holds none of the rarer tokens cannot gather the overlap it needs from the
// common ones alone), and a verification pass in falling order of the rate
// bound that stops below the k-th best. Verification is a bit-parallel LCS.
#pragma once

#include <cstdint>
#include <vector>

#include "index.h"

namespace sembrit {

struct Hit {
  int32_t lib;
  int32_t entry;
  int rate;
};

class Searcher {
 public:
  // The best k pairs of the sorted library list libs whose best text rates at
  // least floor (1..100) against the query, best first; equal rates in
  // ascending (lib, entry) order among those found.
  std::vector<Hit> Search(const Index& index, const char16_t* query, size_t len,
                          const std::vector<int32_t>& libs, int floor, size_t k);

  // Documents verified by the last search (for measurements).
  uint64_t lastVerified() const { return verified_; }

 private:
  std::vector<uint32_t> mark_;
  std::vector<uint16_t> cnt_;
  uint32_t epoch_ = 0;
  uint64_t verified_ = 0;
};

// The rate of query against text, computed from scratch (the reference the
// index must agree with).
int MatchRate(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB);

}  // namespace sembrit
