// Exact top-k retrieval by the token LCS match rate.
//
// Query tokens are taken rarest first. Documents of rare tokens are verified
// at once, which lifts the k-th best rate quickly; the first common token
// switches to counting overlaps over the remaining postings. Three filters
// keep the work small, all exact: a length range (a document of n tokens can
// reach the needed rate only for some n), a prefix filter (a document that
// holds none of the rarer tokens cannot gather the overlap it needs from the
// common ones alone), and a verification pass in falling order of the rate
// bound that stops below the k-th best. Before a long postings list, the
// best candidates counted so far are verified first: a higher k-th best
// narrows the lengths and may leave the most common tokens unscanned.
// Verification is a bit-parallel LCS.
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

// Where the search switches strategy; results never depend on them.
struct SearchLimits {
  size_t eagerList = 256;    // longest list verified document by document
  size_t probeList = 20000;  // lists longer than this are preceded by a probe
  size_t probeBudget = 2000;  // documents verified by one probe
};

class Searcher {
 public:
  void SetLimits(const SearchLimits& limits) { limits_ = limits; }

  // The best k pairs of the sorted library list libs whose best text rates at
  // least floor (1..100) against the query, best first; equal rates in
  // ascending (lib, entry) order among those found.
  std::vector<Hit> Search(const Index& index, const char16_t* query, size_t len,
                          const std::vector<int32_t>& libs, int floor, size_t k);

  // Documents verified by the last search (for measurements).
  uint64_t lastVerified() const { return verified_; }

 private:
  // Per document: the search's epoch in the high 16 bits, the overlap count
  // so far (or kDone) in the low 16; one word, so one memory access.
  SearchLimits limits_;
  std::vector<uint32_t> state_;
  uint32_t epoch_ = 0;
  std::vector<uint8_t> libTable_;
  uint64_t verified_ = 0;
};

// The rate of query against text, computed from scratch (the reference the
// index must agree with).
int MatchRate(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB);

}  // namespace sembrit
