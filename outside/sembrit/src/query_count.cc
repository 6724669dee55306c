#include <algorithm>
#include <cstring>

#include "outside/sembrit/src/counters.h"
#include "outside/sembrit/src/query_search.h"
#include "outside/sembrit/src/search_bounds.h"

namespace sembrit {

namespace {

// A token with a bitmap is counted by it where at least one document in
// kBitmapShare of the counted ones holds it.
constexpr uint32_t kBitmapShare = 16;
// The sample of the counts that sets the first cut holds one group of
// sixteen documents in kSampleEvery.
constexpr uint32_t kSampleEvery = 16;

}  // namespace

// A document reached here holds none of the tokens before i0_ (else it was
// verified), so its overlap with the tokens from i0_ on bounds its LCS. The
// overlaps are counted one byte per document over the length range, which
// keeps the counters in cache and lets a vector scan pick the candidates;
// 255 stands for "255 or more". False when a probe completed the search.
bool QuerySearch::CountOverlaps() {
  i0_ = next_;
  LengthRange(suffixW_[i0_], nQ_, top_.Need(), &lo_, &hi_);
  BaseIds(lo_, hi_, &first_, &end_);
  baseDocs_ = index_.baseDocs();
  slotBase_ = first_;
  tailSlot_ = end_ - first_;
  countedBelow_.assign(m_, 0);
  countStop_.assign(m_, 0);
  bitmapped_.assign(m_, 0);
  countAdd_.resize(m_);
  SplitWindow();
  // The last pass over the counts of a search clears them; one that ended
  // before it leaves them to this one.
  const size_t window = static_cast<size_t>(tailSlot_) + (docs_ - baseDocs_);
  if (s_.count.size() < window) s_.count.resize(window);
  if (s_.dirty > 0) std::memset(s_.count.data(), 0, s_.dirty);
  s_.dirty = window;
  for (int probes = 0; next_ < m_;) {
    if (probes < 2 && LongList(next_)) {
      ++probes;
      if (!Probe()) return false;
    }
    // The tokens up to the next probe, counted in one go.
    uint32_t to = next_ + 1;
    while (to < m_ && !(probes < 2 && LongList(to))) ++to;
    for (uint32_t j = next_; j < to; ++j) PlanToken(j);
    const uint32_t from = next_;
    ForEachChunk([this, from, to](size_t c) { CountChunk(c, from, to); });
    next_ = to;
  }
  return true;
}

bool QuerySearch::LongList(uint32_t j) const {
  return index_.postings(symToken_[order_[j]]).size() > limits_.probeList;
}

// Chunks of whole cache lines, a few per thread of the pool so that a slow
// thread holds up little; one chunk when the window is small.
void QuerySearch::SplitWindow() {
  const size_t window = static_cast<size_t>(tailSlot_) + (docs_ - baseDocs_);
  WorkerPool& pool = WorkerPool::Shared();
  parallel_ = window >= limits_.parallelFrom && pool.parallelism() > 1 &&
              (!limits_.heedPool || pool.WorthSplitting());
  const size_t pieces = parallel_ ? 4 * pool.parallelism() : 1;
  chunkSlots_ = static_cast<uint32_t>(((tailSlot_ + pieces - 1) / pieces + 63) / 64 * 64);
  if (chunkSlots_ == 0) chunkSlots_ = 64;
  chunks_ = (tailSlot_ + chunkSlots_ - 1) / chunkSlots_ + 1;  // and the tail
  if (s_.buckets.size() < chunks_) s_.buckets.resize(chunks_);
  for (size_t c = 0; c < chunks_; ++c) s_.buckets[c].resize(101);
}

// A long list ahead: lifts the k-th best first, which may narrow the lengths
// left to count. False when no document can reach it any more.
bool QuerySearch::Probe() {
  VerifyCounted(next_, limits_.probeBudget);
  uint32_t lo, hi;
  if (!OpenAt(i0_, top_.Need(), &lo, &hi)) return false;
  lo_ = std::max(lo_, lo);
  hi_ = std::min(hi_, hi);
  uint32_t first, end;
  BaseIds(lo_, hi_, &first, &end);
  first_ = std::max(first_, first);  // the slots stay where they are
  end_ = std::max(first_, std::min(end_, end));
  return true;
}

// The least length from which on position j of order_ and the tokens after
// it may stay uncounted: a document of that length holding none of the
// tokens before i0_ needs at least leastCounted overlaps with those from i0_
// to j even when it holds every later token. hi_ + 1 when there is none.
// LeastCount grows with the length, so the lengths that stay form one run.
uint32_t QuerySearch::CountedBelow(uint32_t j) const {
  const int need = top_.Need();
  const uint64_t least = uint64_t{suffixW_[j]} + limits_.leastCounted;
  auto skips = [&](uint32_t n) { return LeastLcs(need, nQ_, n) >= least; };
  if (limits_.leastCounted == UINT32_MAX || !skips(hi_)) return hi_ + 1;
  return LeastWith(lo_, hi_, skips);
}

// Fixes how position j of order_ is counted: over the documents shorter than
// its cut, a posting adding the token's count in the document, at most its
// count in the query (bounded the same way).
void QuerySearch::PlanToken(uint32_t j) {
  uint32_t below = CountedBelow(j);
  if (j > i0_) below = std::min(below, countedBelow_[j - 1]);
  countedBelow_[j] = below;
  countStop_[j] =
      std::max(first_, below > hi_ ? end_ : std::min(end_, index_.baseStartOfLength(below)));
  // Where most of the counted documents would take a posting, the bitmap
  // goes through the counters faster than the list.
  const Index::Postings p = index_.postings(symToken_[order_[j]]);
  bitmapped_[j] = index_.dense(symToken_[order_[j]]) != nullptr &&
                  p.baseCount * kBitmapShare >= countStop_[j] - first_;
  const uint32_t w = std::min<uint32_t>(weight_[order_[j]], 255);
  for (uint32_t c = 0; c <= Index::kCountCap; ++c) {
    countAdd_[j][c] = static_cast<uint8_t>(c < Index::kCountCap ? std::min(c, w) : w);
  }
}

// Counts positions [from, to) of order_ over chunk c.
void QuerySearch::CountChunk(size_t c, uint32_t from, uint32_t to) {
  // Locals, since a store through a byte pointer may alias any member.
  uint8_t* const count = s_.count.data();
  const uint32_t slotBase = slotBase_;
  if (c + 1 == chunks_) {
    CountTail(from, to);
    return;
  }
  const uint32_t a = static_cast<uint32_t>(c) * chunkSlots_;
  const uint32_t z = std::min(a + chunkSlots_, tailSlot_);
  const uint32_t lo = std::max(first_, slotBase + a);
  uint32_t dense[255];
  size_t dn = 0;
  for (uint32_t j = from; j < to; ++j) {
    const uint32_t hi = std::min(countStop_[j], slotBase + z);
    if (lo >= hi) continue;
    if (dn < 255 && bitmapped_[j]) {
      dense[dn++] = j;
      continue;
    }
    const uint32_t *b, *e;
    BaseRun(order_[j], lo, hi, &b, &e);
    uint32_t add[Index::kCountCap + 1];
    std::copy(countAdd_[j].begin(), countAdd_[j].end(), add);
    for (; b < e; ++b) Bump(&count[Index::PostDoc(*b) - slotBase], add[Index::PostCount(*b)]);
  }
  CountDense(dense, dn, lo, slotBase + z, count - slotBase);
}

// Counts positions [from, to) of order_ over the later documents. They are
// not sorted by length: a token counted for all lengths is counted for every
// one of them, from its bitmap where it has one and many hold it, and the
// scan that picks the candidates passes over the lengths out of range.
void QuerySearch::CountTail(uint32_t from, uint32_t to) {
  uint8_t* const count = s_.count.data() + tailSlot_;
  const uint32_t baseDocs = baseDocs_, tailDocs = docs_ - baseDocs_;
  const uint8_t* bits[255];
  const Index::Dense* dense[255];
  uint32_t denseAt[255];
  size_t dn = 0;
  for (uint32_t j = from; j < to; ++j) {
    const uint32_t token = symToken_[order_[j]];
    const std::vector<uint32_t>* tail = index_.postings(token).tail;
    if (!tail) continue;
    const uint32_t below = countedBelow_[j];
    const uint8_t* add = countAdd_[j].data();
    if (below <= hi_) {
      for (uint32_t v : *tail) {
        const uint32_t d = Index::PostDoc(v);
        if (index_.tokenCount(d) < below) Bump(&count[d - baseDocs], add[Index::PostCount(v)]);
      }
      continue;
    }
    const Index::Dense* bitmap = index_.tailDense(token);
    if (bitmap && dn < 255 && tail->size() * kBitmapShare >= tailDocs) {
      bits[dn] = bitmap->bits.data();
      dense[dn] = bitmap;
      denseAt[dn++] = j;
      continue;
    }
    for (uint32_t v : *tail) Bump(&count[Index::PostDoc(v) - baseDocs], add[Index::PostCount(v)]);
  }
  if (dn == 0) return;
  CountBits(bits, dn, 0, tailDocs, count);
  for (size_t i = 0; i < dn; ++i) {
    if (weight_[order_[denseAt[i]]] == 1) continue;
    const uint8_t* add = countAdd_[denseAt[i]].data();
    for (uint32_t v : dense[i]->repeated) {
      Bump(&count[Index::PostDoc(v) - baseDocs], add[Index::PostCount(v)] - 1u);
    }
  }
}

// Counts the positions dense[0, n) of order_, each over [lo, its stop)
// within [lo, z), by their bitmaps; counter is indexed by document.
void QuerySearch::CountDense(uint32_t* dense, size_t n, uint32_t lo, uint32_t z, uint8_t* counter) {
  if (n == 0) return;
  auto stop = [&](uint32_t j) { return std::min(countStop_[j], z); };
  std::sort(dense, dense + n, [&](uint32_t x, uint32_t y) { return stop(x) > stop(y); });
  // The documents up to the last stop are covered by every bitmap, those up
  // to the one before by all but the last, and so on.
  const uint8_t* bits[255];
  for (size_t i = 0; i < n; ++i) bits[i] = index_.dense(symToken_[order_[dense[i]]])->bits.data();
  for (size_t i = n, at = lo; i > 0; --i) {
    const uint32_t hi = stop(dense[i - 1]);
    if (at >= hi) continue;
    CountBits(bits, i, static_cast<uint32_t>(at), hi, counter);
    at = hi;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t j = dense[i];
    if (weight_[order_[j]] == 1) continue;  // a repeat adds nothing to what the query holds
    const Index::Dense* dn = index_.dense(symToken_[order_[j]]);
    const uint32_t hi = stop(j);
    const uint8_t* add = countAdd_[j].data();
    // The bitmap gives each document 1; the repeated ones get the rest.
    const uint32_t* b = std::lower_bound(
        dn->repeated.data(), dn->repeated.data() + dn->repeated.size(), Index::PostOf(lo, 0));
    const uint32_t* e = dn->repeated.data() + dn->repeated.size();
    for (; b < e && Index::PostDoc(*b) < hi; ++b) {
      Bump(&counter[Index::PostDoc(*b)], add[Index::PostCount(*b)] - 1u);
    }
  }
}

// The weight that documents of n tokens have not had counted, when the
// positions of order_ from i0_ to counted have been: that of the first
// position whose cut lies at or below n, and of all after it.
uint32_t QuerySearch::RestAt(uint32_t n, uint32_t counted) const {
  const auto b = countedBelow_.begin();
  return suffixW_[std::partition_point(b + i0_, b + counted, [n](uint32_t c) { return c > n; }) -
                  b];
}

// Verifies, in falling order of the bound, the documents whose counts may
// still reach the k-th best once the positions of order_ up to counted have
// been counted; at most budget of them.
void QuerySearch::VerifyCounted(uint32_t counted, size_t budget) {
  const int need = top_.Need();
  const bool sampled = tailSlot_ >= limits_.sampleFrom;
  const int cut = sampled ? SampledCut(counted, need) : need;
  // Without a cut this pass is the last one over the counts of the search,
  // unless a probe asks.
  const bool last = cut == need && counted == m_;
  ForEachChunk([&](size_t c) { CollectChunk(c, counted, Pick{cut, 101, nullptr, last}); });
  if (last) s_.dirty = 0;
  VerifyCandidates(100, cut, &budget);
  // The bounds below the cut, when the k-th best is still below it: the
  // order of verification stays that of one pass over every bound.
  const int now = top_.Need();
  if (now >= cut || budget == 0) return;
  ForEachChunk([&](size_t c) { CollectChunk(c, counted, Pick{now, cut, nullptr, counted == m_}); });
  if (counted == m_) s_.dirty = 0;
  VerifyCandidates(cut - 1, now, &budget);
}

// The least count with which a later document of some length in range can
// reach the bound lo, at most 255 (which stands for more); 0 when none can.
// LeastCount is the least LCS less the weight left uncounted, which is at
// most that of every position from i0_ on: past the length where the least
// LCS alone rules out the best so far, no length does better.
uint32_t QuerySearch::TailThreshold(int lo, uint32_t counted) const {
  const uint32_t uncounted = suffixW_[i0_];
  uint32_t best = 256;
  for (uint32_t n = lo_; n <= hi_; ++n) {
    if (LeastLcs(lo, nQ_, n) >= uint64_t{best} + uncounted) break;
    const uint32_t t = LeastCount(lo, nQ_, RestAt(n, counted), n);
    if (t > 0) best = std::min(best, t);
  }
  return best == 256 ? 0 : std::min<uint32_t>(best, 255);
}

// The least bound that a sample of the counts expects about cutCandidates
// documents to reach, at least need: filing only those first spares the
// many whose turn never comes once the k-th best has risen.
int QuerySearch::SampledCut(uint32_t counted, int need) {
  if (s_.hist.size() < chunks_) s_.hist.resize(chunks_);
  ForEachChunk([&](size_t c) {
    s_.hist[c].fill(0);
    CollectChunk(c, counted, Pick{need, 101, s_.hist[c].data(), false});
  });
  uint64_t reached = 0;
  for (int r = 100; r > need; --r) {
    for (size_t c = 0; c < chunks_; ++c) reached += s_.hist[c][r];
    if (reached * kSampleEvery >= limits_.cutCandidates) return r;
  }
  return need;
}

// Files the documents of chunk c whose counts give a bound in [pick.lo,
// pick.hi), in ascending id order, or with pick.hist only counts those of
// at least pick.lo by bound in a sample of the chunk. Whether one is
// verified already or wanted is asked only when its turn comes: most never
// get one, and the answer takes two cache misses.
void QuerySearch::CollectChunk(size_t c, uint32_t counted, const Pick& pick) {
  std::vector<std::vector<uint32_t>>& buckets = s_.buckets[c];
  if (!pick.hist) {
    for (int r = pick.lo; r < pick.hi; ++r) buckets[r].clear();
  }
  auto take = [&](uint32_t d, int ub) {
    if (ub < pick.lo || ub >= pick.hi) return;
    if (pick.hist) {
      ++pick.hist[ub];
    } else {
      buckets[ub].push_back(d);
    }
  };
  uint8_t* const count = s_.count.data();
  const uint32_t cap = suffixW_[i0_];
  // floor(200 L / (nQ + n)) in integers is never below TokenRate.
  auto bound = [&](uint32_t cnt, uint32_t n, uint32_t rest) {
    if (cnt == 255) cnt = cap;
    return std::min(static_cast<int>(200 * std::min(cnt + rest, n) / (nQ_ + n)), 100);
  };
  if (c + 1 == chunks_) {  // the later documents
    if (pick.hist) return;
    const uint32_t tailDocs = docs_ - baseDocs_;
    uint8_t* const tc = count + tailSlot_;
    const uint32_t t = tailDocs > 0 ? TailThreshold(pick.lo, counted) : 0;
    if (t == 0) {
      if (pick.clear) std::memset(tc, 0, tailDocs);
      return;
    }
    auto f = [&](uint32_t i, uint8_t cnt) {
      const uint32_t d = baseDocs_ + i;
      const uint32_t n = index_.tokenCount(d);
      if (n >= lo_ && n <= hi_) take(d, bound(cnt, n, RestAt(n, counted)));
    };
    if (pick.clear) {
      ScanAtLeast<true>(tc, 0, tailDocs, static_cast<uint8_t>(t), f);
    } else {
      ScanAtLeast(tc, 0, tailDocs, static_cast<uint8_t>(t), f);
    }
    return;
  }
  // Within one length the bound depends on the count alone: a table of the
  // counts that can reach the pick, up to the one that gives the whole
  // length.
  uint8_t ubOf[256];
  const uint32_t a = slotBase_ + static_cast<uint32_t>(c) * chunkSlots_;
  const uint32_t z = std::min(a + chunkSlots_, slotBase_ + tailSlot_);
  const uint32_t from = std::max(a, first_), to = std::min(z, end_);
  // With pick.clear the scans clear what they read and the rest of the
  // chunk is cleared between them.
  uint32_t cleared = a - slotBase_;
  auto clearTo = [&](uint32_t x) {
    if (pick.clear && x > cleared) std::memset(count + cleared, 0, x - cleared);
    cleared = std::max(cleared, x);
  };
  for (uint32_t n = from < to ? std::max(lo_, index_.tokenCountById(from)) : hi_ + 1;
       n <= hi_ && index_.baseStartOfLength(n) < to; ++n) {
    const uint32_t rest = RestAt(n, counted);
    const uint32_t t = LeastCount(pick.lo, nQ_, rest, n);
    if (t == 0 || t > 255) continue;
    const uint32_t x = std::max(index_.baseStartOfLength(n), from) - slotBase_;
    const uint32_t y = std::min(index_.baseStartOfLength(n + 1), to) - slotBase_;
    if (x >= y) continue;
    const uint32_t whole = n > rest ? std::min<uint32_t>(n - rest, 254) : 0;
    for (uint32_t k = t; k <= whole; ++k) ubOf[k] = static_cast<uint8_t>(bound(k, n, rest));
    ubOf[255] = static_cast<uint8_t>(bound(255, n, rest));
    const uint8_t top = static_cast<uint8_t>(bound(whole + 1, n, rest));
    auto f = [&](uint32_t i, uint8_t k) {
      take(slotBase_ + i, k <= whole || k == 255 ? ubOf[k] : top);
    };
    if (pick.clear) {
      clearTo(x);
      ScanAtLeast<true>(count, x, y, static_cast<uint8_t>(t), f);
      cleared = y;
    } else if (!pick.hist) {
      ScanAtLeast(count, x, y, static_cast<uint8_t>(t), f);
    } else {
      // One group of sixteen in kSampleEvery, at fixed places.
      const uint32_t stride = 16 * kSampleEvery;
      for (uint32_t g = (x + stride - 1) / stride * stride; g + 16 <= y; g += stride) {
        ScanAtLeast(count, g, g + 16, static_cast<uint8_t>(t), f);
      }
    }
  }
  clearTo(z - slotBase_);
}

}  // namespace sembrit
