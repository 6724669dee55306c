// One query against the index, the engine behind Searcher::Search (its
// phases are listed below). query_search.cc holds the phases around the
// counting, query_count.cc the counting and the picking of candidates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "outside/sembrit/src/index.h"
#include "outside/sembrit/src/rate.h"
#include "outside/sembrit/src/search.h"
#include "outside/sembrit/src/symbol_table.h"
#include "outside/sembrit/src/top_k.h"
#include "outside/sembrit/src/worker_pool.h"

namespace sembrit {

// One query against the index. Its phases share the query's symbols, the k
// best so far and the window of counted documents:
//   VerifyEagerLists verifies the documents of the rarest tokens at once,
//     which lifts the k-th best quickly;
//   CountOverlaps counts, for each document of a length that can still
//     qualify, the weight of the remaining tokens it holds;
//   VerifyCounted verifies the counted documents whose bound can still reach
//     the k-th best, best bound first.
class QuerySearch {
 public:
  // In a document's search state, beside the search's epoch: verified or
  // ruled out.
  static constexpr uint16_t kDone = 0xFFFF;

  QuerySearch(const Index& index, const SearchLimits& limits, SearchScratch* scratch,
              const char16_t* query, size_t len, const std::vector<int32_t>& libs, int floor,
              size_t k)
      : index_(index),
        limits_(limits),
        s_(*scratch),
        query_(query),
        len_(len),
        libs_(libs),
        top_(k, floor) {}

  std::vector<Hit> Run();

 private:
  bool TakeSymbols();
  void MapSymbols(bool set);
  void OrderByRarity();
  void BeginEpoch();
  void PrepareLibraryTest();

  bool Wanted(uint32_t d) const;
  void Verify(uint32_t d);
  int RateOf(uint32_t d, int need, std::vector<uint32_t>* sym) const;
  void Offer(uint32_t d, int tr);
  void BaseIds(uint32_t lo, uint32_t hi, uint32_t* first, uint32_t* end) const;
  const std::vector<uint32_t>* BaseRun(uint32_t sym, uint32_t first, uint32_t end,
                                       const uint32_t** b, const uint32_t** e) const;
  uint32_t SuffixStart(uint32_t alpha) const;
  bool OpenAt(uint32_t j, int need, uint32_t* lo, uint32_t* hi) const;

  bool VerifyEagerLists();
  void VisitEager(uint32_t d);
  bool CountOverlaps();
  void SplitWindow();
  template <typename F>
  void ForEachChunk(F&& f);
  bool LongList(uint32_t j) const;
  bool Probe();
  uint32_t CountedBelow(uint32_t j) const;
  void PlanToken(uint32_t j);
  void CountChunk(size_t c, uint32_t from, uint32_t to);
  void CountTail(uint32_t from, uint32_t to);
  uint32_t TailThreshold(int lo, uint32_t counted) const;
  void CountDense(uint32_t* dense, size_t n, uint32_t lo, uint32_t z, uint8_t* counter);
  uint32_t RestAt(uint32_t n, uint32_t counted) const;
  void VerifyCounted(uint32_t counted, size_t budget);
  // Which candidates a pass over the counts takes: those whose bound lies in
  // [lo, hi); with hist, they are only counted by bound, in a sample.
  struct Pick {
    int lo, hi;
    uint32_t* hist;
    bool clear;  // the last pass: leaves every count of the window 0
  };
  int SampledCut(uint32_t counted, int need);
  void CollectChunk(size_t c, uint32_t counted, const Pick& pick);
  void VerifyCandidates(int top, int bottom, size_t* budget);
  void Prefetch(const std::vector<uint32_t>& bk, size_t x) const;
  bool SplitLevel(int r);

  const Index& index_;
  const SearchLimits& limits_;
  SearchScratch& s_;
  const char16_t* const query_;
  const size_t len_;
  const std::vector<int32_t>& libs_;

  // Symbols: the distinct query tokens that occur in the index.
  uint32_t nQ_ = 0;  // query tokens, symbols or not
  uint32_t m_ = 0;   // symbols
  SymbolTable table_;
  // Symbol by token id, kNoSym for the others; null when the vocabulary is
  // too large for it to stay in the core's cache, or the query has too many
  // symbols for a byte.
  static constexpr uint8_t kNoSym = 0xFF;
  static constexpr uint32_t kSymOfMaxWords = 1u << 19;
  const uint8_t* symOf_ = nullptr;
  std::vector<uint32_t> symToken_, weight_, pattern_;
  std::vector<uint32_t> order_;    // symbols, rarest first
  std::vector<uint32_t> suffixW_;  // weight of order_[i..]
  uint32_t next_ = 0;              // position in order_ of the next token to take

  uint32_t docs_ = 0;
  uint32_t tag_ = 0;
  bool smallLibs_ = false;
  std::optional<BitLcs> lcs_;
  TopK top_;
  std::vector<uint32_t> symText_;

  // The counting window: lengths [lo_, hi_], base ids [first_, end_).
  // Base document d counts at d - slotBase_, tail document d at
  // tailSlot_ + d - baseDocs_.
  uint32_t i0_ = 0;  // first counted position in order_
  uint32_t lo_ = 0, hi_ = 0, first_ = 0, end_ = 0;
  uint32_t baseDocs_ = 0, slotBase_ = 0, tailSlot_ = 0;
  // Per position of order_ from i0_: the token is counted for the documents
  // of fewer tokens than this (falling along order_), which ends its base
  // postings at the id countStop_; and what one of its postings adds.
  std::vector<uint32_t> countedBelow_, countStop_;
  std::vector<uint8_t> bitmapped_;  // counted by its bitmap
  std::vector<std::array<uint8_t, Index::kCountCap + 1>> countAdd_;

  // The counted slots [0, tailSlot_) in chunks of chunkSlots_, each counted
  // and scanned by one task; the tail documents are the last chunk.
  uint32_t chunkSlots_ = 0;
  size_t chunks_ = 0;
  bool parallel_ = false;
};

// Runs f(c) for every chunk: on the pool when the window is large, else in
// order on this thread. Chunks share nothing that f writes.
template <typename F>
void QuerySearch::ForEachChunk(F&& f) {
  if (!parallel_) {
    for (size_t c = 0; c < chunks_; ++c) f(c);
    return;
  }
  WorkerPool::Shared().Run(chunks_, std::function<void(size_t)>(f));
}

}  // namespace sembrit
