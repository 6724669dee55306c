#include "outside/sembrit/src/search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "outside/sembrit/src/rate.h"
#include "outside/sembrit/src/tokens.h"

namespace sembrit {

namespace {

constexpr uint16_t kDone = 0xFFFF;

// Maps global token ids to the query's symbol numbers.
class SymbolTable {
 public:
  void Reset(size_t n) {
    size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    ids_.assign(cap, Vocab::kNone);
    syms_.assign(cap, 0);
  }
  void Put(uint32_t id, uint32_t sym) {
    size_t i = Slot(id);
    ids_[i] = id;
    syms_[i] = sym;
  }
  // kNone when the token is not in the query.
  uint32_t Get(uint32_t id) const {
    const size_t i = Slot(id);
    return ids_[i] == id ? syms_[i] : Vocab::kNone;
  }

 private:
  size_t Slot(uint32_t id) const {
    const size_t mask = ids_.size() - 1;
    size_t i = (id * 2654435761u) & mask;
    while (ids_[i] != Vocab::kNone && ids_[i] != id) i = (i + 1) & mask;
    return i;
  }
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> syms_;
};

bool Better(const Hit& a, const Hit& b) {
  if (a.rate != b.rate) return a.rate > b.rate;
  if (a.lib != b.lib) return a.lib < b.lib;
  return a.entry < b.entry;
}

// The best k pairs so far, best first; a pair is listed once with its best
// rate.
class TopK {
 public:
  TopK(size_t k, int floor) : k_(k), floor_(floor) {}

  // The lowest rate that can still change the list.
  int Need() const { return hits_.size() < k_ ? floor_ : hits_.back().rate + 1; }

  void Offer(const Hit& h) {
    if (h.rate < Need()) return;
    for (size_t i = 0; i < hits_.size(); ++i) {
      if (hits_[i].lib == h.lib && hits_[i].entry == h.entry) {
        if (h.rate <= hits_[i].rate) return;
        hits_.erase(hits_.begin() + i);
        break;
      }
    }
    hits_.insert(std::upper_bound(hits_.begin(), hits_.end(), h, Better), h);
    if (hits_.size() > k_) hits_.pop_back();
  }

  std::vector<Hit> Take() { return std::move(hits_); }

 private:
  size_t k_;
  int floor_;
  std::vector<Hit> hits_;
};

// The least x in [a, b] with p(x), for p false then true along [a, b] and
// true at b.
template <typename P>
uint32_t LeastWith(uint32_t a, uint32_t b, P&& p) {
  while (a < b) {
    const uint32_t mid = a + (b - a) / 2;
    if (p(mid)) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  return a;
}

// Document lengths n with TokenRate(min(w, n), nQ, n) >= need: [lo, hi], or
// lo > hi when there is none.
void LengthRange(uint32_t w, uint32_t nQ, int need, uint32_t* lo, uint32_t* hi) {
  *lo = 1;
  *hi = 0;
  if (w == 0 || TokenRate(w, nQ, w) < need) return;
  // Rising part: TokenRate(n, nQ, n).
  *lo = LeastWith(1, w, [&](uint32_t n) { return TokenRate(n, nQ, n) >= need; });
  uint64_t c = w, e = uint64_t{200} * w + 1;  // falling part: TokenRate(w, nQ, n)
  while (c < e) {
    const uint64_t mid = c + (e - c + 1) / 2;
    if (TokenRate(w, nQ, static_cast<uint32_t>(mid)) >= need) {
      c = mid;
    } else {
      e = mid - 1;
    }
  }
  *hi = static_cast<uint32_t>(std::min<uint64_t>(c, UINT32_MAX - 1));
}

// The least overlap a document of a length in [lo, hi] needs to reach need.
uint32_t MinOverlap(uint32_t w, uint32_t nQ, int need, uint32_t lo, uint32_t hi) {
  auto reaches = [&](uint32_t l) {
    const uint32_t n = std::max(lo, l);
    return n <= hi && TokenRate(l, nQ, n) >= need;
  };
  return reaches(w) ? LeastWith(1, w, reaches) : w + 1;
}

// Calls f(x) for every x in [a, z) with c[x] >= t, in ascending order. Most
// counts are below t: sixteen are tested at once.
template <typename F>
void ScanAtLeast(const uint8_t* c, uint32_t a, uint32_t z, uint8_t t, F&& f) {
  typedef uint8_t Bytes __attribute__((vector_size(16)));
  Bytes lim;
  for (int k = 0; k < 16; ++k) lim[k] = t;
  uint32_t x = a;
  for (; x + 16 <= z; x += 16) {
    Bytes v;
    std::memcpy(&v, c + x, 16);
    const auto ge = v >= lim;
    uint64_t half[2];
    std::memcpy(half, &ge, 16);
    if ((half[0] | half[1]) == 0) continue;
    // The lanes, not the counts: f may store anywhere, so counts would be
    // read again after every call.
    for (uint32_t k = 0; k < 16; ++k) {
      if (ge[k]) f(x + k);
    }
  }
  for (; x < z; ++x) {
    if (c[x] >= t) f(x);
  }
}

// The least LCS with which a document of n tokens reaches need: floor(200 L
// / (nQ + n)) in integers is never below TokenRate.
inline uint64_t LeastLcs(int need, uint32_t nQ, uint32_t n) {
  return (uint64_t(need) * (nQ + n) + 199) / 200;
}

// The least overlap with the counted tokens that a document of n tokens
// needs to reach need while the weight rest is not counted; 0 when none
// suffices.
uint32_t LeastCount(int need, uint32_t nQ, uint32_t rest, uint32_t n) {
  const uint64_t l = LeastLcs(need, nQ, n);
  if (l > n) return 0;
  return l > rest ? static_cast<uint32_t>(l - rest) : 1;
}

// Adds to a saturating byte counter.
inline void Bump(uint8_t* c, uint32_t add) {
  const uint32_t v = *c + add;
  *c = static_cast<uint8_t>(v < 255 ? v : 255);
}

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
  void OrderByRarity();
  void BeginEpoch();
  void PrepareLibraryTest();

  bool Wanted(uint32_t d) const;
  void Verify(uint32_t d);
  void BaseIds(uint32_t lo, uint32_t hi, uint32_t* first, uint32_t* end) const;
  const std::vector<uint32_t>* BaseRun(uint32_t sym, uint32_t first, uint32_t end,
                                       const uint32_t** b, const uint32_t** e) const;
  uint32_t SuffixStart(uint32_t alpha) const;
  bool OpenAt(uint32_t j, int need, uint32_t* lo, uint32_t* hi) const;

  bool VerifyEagerLists();
  void VisitEager(uint32_t d);
  bool CountOverlaps();
  bool Probe();
  uint32_t CountedBelow(uint32_t j) const;
  void CountToken(uint32_t j);
  uint32_t RestAt(uint32_t n, uint32_t counted) const;
  void VerifyCounted(uint32_t counted, size_t budget);
  void CollectCandidates(uint32_t counted);
  void Offer(uint32_t d, uint32_t c, uint32_t n, int need, uint32_t rest);
  void VerifyCandidates(size_t budget);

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
  // of fewer tokens than this (falling along order_).
  std::vector<uint32_t> countedBelow_;
};

std::vector<Hit> QuerySearch::Run() {
  if (!TakeSymbols()) return {};
  OrderByRarity();
  BeginEpoch();
  PrepareLibraryTest();
  lcs_.emplace(pattern_, m_);
  if (VerifyEagerLists() && CountOverlaps()) VerifyCounted(m_, SIZE_MAX);
  return top_.Take();
}

// False when no query token occurs in the index.
bool QuerySearch::TakeSymbols() {
  std::u16string scratch;
  std::vector<std::u16string_view> views;
  Tokenize(query_, len_, &scratch, &views);
  nQ_ = static_cast<uint32_t>(views.size());
  table_.Reset(views.size());
  for (auto v : views) {
    const uint32_t id = index_.vocab().Find(v);
    if (id == Vocab::kNone) {
      pattern_.push_back(UINT32_MAX);
      continue;
    }
    uint32_t sym = table_.Get(id);
    if (sym == Vocab::kNone) {
      sym = static_cast<uint32_t>(symToken_.size());
      table_.Put(id, sym);
      symToken_.push_back(id);
      weight_.push_back(0);
    }
    ++weight_[sym];
    pattern_.push_back(sym);
  }
  m_ = static_cast<uint32_t>(symToken_.size());
  return m_ > 0;
}

void QuerySearch::OrderByRarity() {
  order_.resize(m_);
  std::vector<size_t> df(m_);
  for (uint32_t s = 0; s < m_; ++s) {
    order_[s] = s;
    df[s] = index_.postings(symToken_[s]).size();
  }
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    return df[a] != df[b] ? df[a] < df[b] : a < b;
  });
  suffixW_.assign(m_ + 1, 0);
  for (uint32_t i = m_; i-- > 0;) suffixW_[i] = suffixW_[i + 1] + weight_[order_[i]];
}

void QuerySearch::BeginEpoch() {
  docs_ = index_.docs();
  if (s_.state.size() < docs_) s_.state.resize(docs_, 0);
  if (++s_.epoch > 0xFFFF) {
    std::fill(s_.state.begin(), s_.state.end(), 0);
    s_.epoch = 1;
  }
  tag_ = s_.epoch << 16;
}

// The library test takes a table when the ids are small, as they are in
// practice.
void QuerySearch::PrepareLibraryTest() {
  smallLibs_ = libs_.front() >= 0 && libs_.back() < (1 << 16);
  if (!smallLibs_) return;
  s_.libTable.assign(static_cast<size_t>(libs_.back()) + 1, 0);
  for (int32_t l : libs_) s_.libTable[l] = 1;
}

inline bool QuerySearch::Wanted(uint32_t d) const {
  if (index_.dead(d)) return false;
  const int32_t l = index_.lib(d);
  if (smallLibs_) {
    return l >= 0 && static_cast<size_t>(l) < s_.libTable.size() && s_.libTable[l];
  }
  return std::binary_search(libs_.begin(), libs_.end(), l);
}

void QuerySearch::Verify(uint32_t d) {
  ++s_.verified;
  s_.state[d] = tag_ | kDone;
  const uint32_t n = index_.tokenCount(d);
  const uint32_t* toks = index_.tokens(d);
  symText_.resize(n);
  for (uint32_t i = 0; i < n; ++i) symText_[i] = table_.Get(toks[i]);
  const int tr = TokenRate(lcs_->Length(symText_.data(), n), nQ_, n);
  if (tr < top_.Need()) return;  // the final rate is never above tr
  bool same = false;
  if (tr == 100) {
    const std::u16string_view t = index_.text(d);
    same = SameApartFromWhitespace(query_, len_, t.data(), t.size());
  }
  top_.Offer(Hit{index_.lib(d), index_.entry(d), FinalRate(tr, same)});
}

// The base ids [first, end) of documents with lengths in [lo, hi].
void QuerySearch::BaseIds(uint32_t lo, uint32_t hi, uint32_t* first, uint32_t* end) const {
  *first = index_.baseStartOfLength(lo);
  *end = hi >= UINT32_MAX - 1 ? index_.baseDocs() : index_.baseStartOfLength(hi + 1);
}

// The symbol's base postings within [first, end) as [*b, *e); returns its
// later postings (null when none).
const std::vector<uint32_t>* QuerySearch::BaseRun(uint32_t sym, uint32_t first, uint32_t end,
                                                  const uint32_t** b, const uint32_t** e) const {
  const Index::Postings p = index_.postings(symToken_[sym]);
  *b = std::lower_bound(p.base, p.base + p.baseCount, Index::PostOf(first, 0));
  *e = std::lower_bound(*b, p.base + p.baseCount, Index::PostOf(end, 0));
  return p.tail;
}

// First index of the suffix that cannot supply `alpha` alone.
uint32_t QuerySearch::SuffixStart(uint32_t alpha) const {
  uint32_t s = m_;
  while (s > 0 && suffixW_[s - 1] < alpha) --s;
  return s;
}

// Whether a document holding none of the tokens before j can still reach
// need, and the lengths it may have.
bool QuerySearch::OpenAt(uint32_t j, int need, uint32_t* lo, uint32_t* hi) const {
  LengthRange(suffixW_[j], nQ_, need, lo, hi);
  return *lo <= *hi && j < SuffixStart(MinOverlap(suffixW_[j], nQ_, need, *lo, *hi));
}

// Verifies the documents of rare tokens as they come. True when a long list
// is left for counting; false when the search is complete.
bool QuerySearch::VerifyEagerLists() {
  for (; next_ < m_; ++next_) {
    uint32_t lo, hi, first, end;
    if (!OpenAt(next_, top_.Need(), &lo, &hi)) return false;
    BaseIds(lo, hi, &first, &end);
    const uint32_t *b, *e;
    const std::vector<uint32_t>* tail = BaseRun(order_[next_], first, end, &b, &e);
    if (static_cast<size_t>(e - b) + (tail ? tail->size() : 0) > limits_.eagerList) return true;
    for (; b < e; ++b) VisitEager(Index::PostDoc(*b));
    if (tail) {
      for (uint32_t v : *tail) {
        const uint32_t d = Index::PostDoc(v);
        const uint32_t n = index_.tokenCount(d);
        if (n >= lo && n <= hi) VisitEager(d);
      }
    }
  }
  return false;
}

inline void QuerySearch::VisitEager(uint32_t d) {
  if ((s_.state[d] & 0xFFFF0000u) == tag_) return;
  s_.state[d] = tag_ | kDone;
  if (Wanted(d)) Verify(d);
}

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
  s_.count.assign(static_cast<size_t>(tailSlot_) + (docs_ - baseDocs_), 0);
  countedBelow_.assign(m_, 0);
  for (int probes = 0; next_ < m_; ++next_) {
    if (probes < 2 && index_.postings(symToken_[order_[next_]]).size() > limits_.probeList) {
      ++probes;
      if (!Probe()) return false;
    }
    CountToken(next_);
  }
  return true;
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

// Counts position j of order_ over the documents shorter than its cut.
void QuerySearch::CountToken(uint32_t j) {
  const uint32_t sym = order_[j];
  uint32_t below = CountedBelow(j);
  if (j > i0_) below = std::min(below, countedBelow_[j - 1]);
  countedBelow_[j] = below;
  const uint32_t stop =
      std::max(first_, below > hi_ ? end_ : std::min(end_, index_.baseStartOfLength(below)));
  // What a posting adds: the token's count in the document, at most its
  // count in the query (bounded the same way).
  uint32_t add[Index::kCountCap + 1];
  const uint32_t w = std::min<uint32_t>(weight_[sym], 255);
  for (uint32_t c = 0; c <= Index::kCountCap; ++c) add[c] = c < Index::kCountCap ? std::min(c, w) : w;
  const uint32_t *b, *e;
  const std::vector<uint32_t>* tail = BaseRun(sym, first_, stop, &b, &e);
  // Locals, since a store through a byte pointer may alias any member.
  uint8_t* const count = s_.count.data();
  const uint32_t slotBase = slotBase_, tailSlot = tailSlot_, baseDocs = baseDocs_;
  for (; b < e; ++b) Bump(&count[Index::PostDoc(*b) - slotBase], add[Index::PostCount(*b)]);
  if (tail) {
    for (uint32_t v : *tail) {
      const uint32_t d = Index::PostDoc(v);
      if (index_.tokenCount(d) >= below) continue;
      Bump(&count[tailSlot + d - baseDocs], add[Index::PostCount(v)]);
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
  CollectCandidates(counted);
  VerifyCandidates(budget);
}

void QuerySearch::CollectCandidates(uint32_t counted) {
  for (auto& bk : s_.buckets) bk.clear();
  const int need = top_.Need();
  const uint8_t* const count = s_.count.data();
  for (uint32_t n = lo_; n <= hi_ && index_.baseStartOfLength(n) < end_; ++n) {
    const uint32_t rest = RestAt(n, counted);
    const uint32_t t = LeastCount(need, nQ_, rest, n);
    if (t == 0 || t > 255) continue;
    const uint32_t a = std::max(index_.baseStartOfLength(n), first_) - slotBase_;
    const uint32_t z = std::min(index_.baseStartOfLength(n + 1), end_) - slotBase_;
    if (a >= z) continue;
    ScanAtLeast(count, a, z, static_cast<uint8_t>(t),
                [&](uint32_t x) { Offer(slotBase_ + x, count[x], n, need, rest); });
  }
  for (uint32_t d = baseDocs_; d < docs_; ++d) {
    const uint32_t c = count[tailSlot_ + d - baseDocs_];
    if (c == 0) continue;
    const uint32_t n = index_.tokenCount(d);
    if (n >= lo_ && n <= hi_) Offer(d, c, n, need, RestAt(n, counted));
  }
}

// Files document d of n tokens and count c under its bound, unless that is
// below need. Whether it is verified already or wanted is asked only when
// its turn comes: most never get one, and the answer takes two cache misses.
inline void QuerySearch::Offer(uint32_t d, uint32_t c, uint32_t n, int need, uint32_t rest) {
  if (c == 255) c = suffixW_[i0_];
  // floor(200 L / (nQ + n)) in integers is never below TokenRate.
  const uint64_t l = std::min<uint32_t>(c + rest, n);
  const int ub = static_cast<int>(200 * l / (uint64_t{nQ_} + n));
  if (ub >= need) s_.buckets[std::min(ub, 100)].push_back(d);
}

void QuerySearch::VerifyCandidates(size_t budget) {
  size_t done = 0;
  for (int r = 100; r >= top_.Need() && done < budget; --r) {
    const std::vector<uint32_t>& bk = s_.buckets[r];
    for (size_t x = 0; x < bk.size(); ++x) {
      if (r < top_.Need() || done >= budget) break;
      // The documents are scattered: fetch ahead of use.
      if (x + 32 < bk.size()) {
        __builtin_prefetch(&s_.state[bk[x + 32]]);
        index_.PrefetchLib(bk[x + 32]);
      }
      if (x + 16 < bk.size()) index_.PrefetchOffset(bk[x + 16]);
      if (x + 8 < bk.size()) index_.PrefetchTokens(bk[x + 8]);
      const uint32_t d = bk[x];
      if ((s_.state[d] & 0xFFFF0000u) == tag_) continue;  // verified already
      if (!Wanted(d)) {
        s_.state[d] = tag_ | kDone;
        continue;
      }
      Verify(d);
      ++done;
    }
  }
}

}  // namespace

int MatchRate(const char16_t* a, size_t lenA, const char16_t* b, size_t lenB) {
  if (!a || !b || lenA < 1 || lenB < 1) return 0;
  std::u16string sa, sb;
  std::vector<std::u16string_view> ta, tb;
  Tokenize(a, lenA, &sa, &ta);
  Tokenize(b, lenB, &sb, &tb);
  std::vector<uint32_t> prev(tb.size() + 1, 0), cur(tb.size() + 1, 0);
  for (size_t i = 0; i < ta.size(); ++i) {
    for (size_t j = 0; j < tb.size(); ++j) {
      cur[j + 1] = ta[i] == tb[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
    }
    std::swap(prev, cur);
  }
  const int r = TokenRate(prev[tb.size()], static_cast<uint32_t>(ta.size()),
                          static_cast<uint32_t>(tb.size()));
  return FinalRate(r, r == 100 && SameApartFromWhitespace(a, lenA, b, lenB));
}

std::vector<Hit> Searcher::Search(const Index& index, const char16_t* query, size_t len,
                                  const std::vector<int32_t>& libs, int floor, size_t k) {
  scratch_.verified = 0;
  if (len == 0 || k == 0 || libs.empty()) return {};
  return QuerySearch(index, limits_, &scratch_, query, len, libs, floor, k).Run();
}

}  // namespace sembrit
