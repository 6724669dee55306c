// Exact top-k retrieval by the token LCS match rate.
//
// Query tokens are taken rarest first. Documents of rare tokens are verified
// at once, which lifts the k-th best rate quickly; the first common token
// switches to counting overlaps over the remaining postings, one byte per
// document of the lengths that can still qualify (a document of n tokens can
// reach the needed rate only for some n; documents of one length are one id
// range). A token that many of those documents hold is counted from a
// bitmap of its documents, sixteen counters at a time, all such tokens in
// one pass. Candidates are the documents whose count can reach the k-th
// best; they are verified in falling order of that bound, stopping below
// the k-th best. A sample of the counts says which bounds the first
// verifications will need, so that only those candidates are filed at
// first, and the rest only if the k-th best stays below them. Verification
// is a bit-parallel LCS over the document's tokens that the query holds,
// given up once the rest of them cannot reach the bound. In a large window
// the counting and the picking of candidates split by document range over a
// few threads, and so does the verification of the many candidates of one
// bound that long texts of common words bring.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "outside/sembrit/src/index.h"
#include "outside/sembrit/src/top_k.h"

namespace sembrit {

// Where the search switches strategy; results never depend on them. A probe
// verifies the best candidates counted so far before a long list, hoping to
// narrow the lengths left to count; its bounds are loose while much is
// uncounted, so it rarely pays and is off unless asked for. A token may be
// left uncounted for the lengths at which the documents would still need at
// least leastCounted overlaps with the tokens counted before it (rarer
// ones): its weight, and that of the commoner tokens after it, then goes
// into those documents' bound instead. The looser bound lets more documents
// through to verification, which on long queries costs far more than the
// postings saved, so that too is off unless asked for. Counting and picking
// candidates split by document range over the shared WorkerPool once the
// counted window holds parallelFrom documents, the candidates of one bound
// once there are splitVerifyFrom of them, and the first cut is sampled in
// windows of sampleFrom documents; the rates reach the k best in the same
// order either way.
struct SearchLimits {
  size_t eagerList = 64;              // longest list verified document by document
  size_t probeList = SIZE_MAX;        // lists longer than this are preceded by a probe
  size_t probeBudget = 2000;          // documents verified by one probe
  uint32_t leastCounted = UINT32_MAX;  // UINT32_MAX counts every token at every length
  size_t parallelFrom = 1u << 21;     // SIZE_MAX counts on the caller's thread alone
  size_t sampleFrom = 1u << 21;       // counted windows from which a sample sets a first cut
  uint64_t cutCandidates = 4000;      // documents that the sample expects above the first cut
  // Candidates of one bound are verified on the pool when they hold at
  // least this many tokens together (counted at the shortest length they
  // may have); SIZE_MAX never.
  size_t splitVerifyFrom = 1u << 16;
  bool heedPool = true;               // false splits even when the pool advises against it
};

// The buffers one search leaves to the next, so that a query allocates
// nothing once they have grown.
struct SearchScratch {
  // Per document: the search's epoch in the high 16 bits, kDone in the low
  // 16 once it is verified or ruled out.
  std::vector<uint32_t> state;
  uint32_t epoch = 0;
  std::vector<uint8_t> libTable;
  std::vector<uint8_t> symOf;  // by token id, the query's symbol
  std::vector<uint8_t> count;  // overlap per document, 255 for 255 or more
  size_t dirty = 0;            // count[0, dirty) may hold a search's counts
  // Candidates by bound, per range of the counted documents.
  std::vector<std::vector<std::vector<uint32_t>>> buckets;
  std::vector<std::array<uint32_t, 101>> hist;  // per range, for the first cut
  // The candidates of one bound, when verified on the pool, and what each
  // task found: documents with their token rates.
  std::vector<uint32_t> level;
  struct Rated {
    std::vector<uint32_t> sym;
    std::vector<std::pair<uint32_t, int>> found;
    uint64_t verified = 0;
  };
  std::vector<Rated> rated;
  uint64_t verified = 0;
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
  uint64_t lastVerified() const { return scratch_.verified; }

 private:
  SearchLimits limits_;
  SearchScratch scratch_;
};

// The rate of query against text, computed from scratch (the reference the
// index must agree with).
int MatchRate(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB);

}  // namespace sembrit
