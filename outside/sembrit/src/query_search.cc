#include "outside/sembrit/src/query_search.h"

#include <algorithm>
#include <string>

#include "outside/sembrit/src/search_bounds.h"
#include "outside/sembrit/src/tokens.h"

namespace sembrit {

std::vector<Hit> QuerySearch::Run() {
  if (!TakeSymbols()) return {};
  MapSymbols(true);
  OrderByRarity();
  BeginEpoch();
  PrepareLibraryTest();
  lcs_.emplace(pattern_, m_);
  if (VerifyEagerLists() && CountOverlaps()) VerifyCounted(m_, SIZE_MAX);
  MapSymbols(false);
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

// A verification looks up every token of a document: a table over the whole
// vocabulary answers without a probe, while it stays small enough to sit in
// the cache. Its entries are set for the query and cleared after it.
void QuerySearch::MapSymbols(bool set) {
  const uint32_t words = index_.vocab().size();
  symOf_ = nullptr;
  if (words > kSymOfMaxWords || m_ >= kNoSym) return;
  std::vector<uint8_t>& map = s_.symOf;
  if (map.size() < words) map.resize(words, kNoSym);
  for (uint32_t s = 0; s < m_; ++s) map[symToken_[s]] = set ? static_cast<uint8_t>(s) : kNoSym;
  if (set) symOf_ = map.data();
}

void QuerySearch::OrderByRarity() {
  order_.resize(m_);
  std::vector<size_t> df(m_);
  for (uint32_t s = 0; s < m_; ++s) {
    order_[s] = s;
    df[s] = index_.postings(symToken_[s]).size();
  }
  std::sort(order_.begin(), order_.end(),
            [&](uint32_t a, uint32_t b) { return df[a] != df[b] ? df[a] < df[b] : a < b; });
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
  const int tr = RateOf(d, top_.Need(), &symText_);
  if (tr >= 0) Offer(d, tr);
}

// The token rate of d when it reaches need, else -1 (the final rate is
// never above the token rate). Only the document's tokens that the query
// holds go into the LCS, and their number already bounds it.
int QuerySearch::RateOf(uint32_t d, int need, std::vector<uint32_t>* sym) const {
  const uint32_t n = index_.tokenCount(d);
  const uint64_t least = LeastLcs(need, nQ_, n);
  const uint32_t* toks = index_.tokens(d);
  sym->resize(n);
  uint32_t* out = sym->data();
  uint32_t k = 0;
  if (symOf_) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t s = symOf_[toks[i]];
      out[k] = s;
      k += s != kNoSym;
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t s = table_.Get(toks[i]);
      out[k] = s;
      k += s != Vocab::kNone;
    }
  }
  if (k < least) return -1;
  const int tr = TokenRate(lcs_->Length(out, k, static_cast<uint32_t>(least)), nQ_, n);
  return tr >= need ? tr : -1;
}

// Files a verified document of token rate tr with its final rate.
void QuerySearch::Offer(uint32_t d, int tr) {
  if (tr < top_.Need()) return;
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

// Verifies the filed documents of bounds from top down to bottom, best
// first, while they can reach the k-th best; at most *budget of them, which
// it counts down.
void QuerySearch::VerifyCandidates(int top, int bottom, size_t* budget) {
  const bool unbounded = *budget == SIZE_MAX;
  for (int r = top; r >= std::max(bottom, top_.Need()) && *budget > 0; --r) {
    if (unbounded && SplitLevel(r)) continue;
    for (size_t c = 0; c < chunks_; ++c) {
      const std::vector<uint32_t>& bk = s_.buckets[c][r];
      for (size_t x = 0; x < bk.size(); ++x) {
        if (r < top_.Need() || *budget == 0) break;
        Prefetch(bk, x);
        const uint32_t d = bk[x];
        if ((s_.state[d] & 0xFFFF0000u) == tag_) continue;  // verified already
        if (!Wanted(d)) {
          s_.state[d] = tag_ | kDone;
          continue;
        }
        Verify(d);
        --*budget;
      }
    }
  }
}

// The documents are scattered: fetches what verifying those ahead of x
// will read.
inline void QuerySearch::Prefetch(const std::vector<uint32_t>& bk, size_t x) const {
  if (x + 32 < bk.size()) {
    __builtin_prefetch(&s_.state[bk[x + 32]]);
    index_.PrefetchLib(bk[x + 32]);
  }
  if (x + 16 < bk.size()) index_.PrefetchOffset(bk[x + 16]);
  if (x + 8 < bk.size()) index_.PrefetchTokens(bk[x + 8]);
}

// Verifies the documents filed under bound r on the pool when they are
// many and long enough to pay for it: each task rates a run of them, and
// the rates reach the k best in the order of one thread's pass, which is
// what decides among equal rates at the cut. False when they are too few
// to split.
bool QuerySearch::SplitLevel(int r) {
  size_t total = 0;
  for (size_t c = 0; c < chunks_; ++c) total += s_.buckets[c][r].size();
  WorkerPool& pool = WorkerPool::Shared();
  const size_t tokens = total * std::max<uint32_t>(lo_, 1);
  if (tokens < limits_.splitVerifyFrom || pool.parallelism() < 2 ||
      (limits_.heedPool && !pool.WorthSplitting()))
    return false;
  std::vector<uint32_t>& level = s_.level;
  level.clear();
  for (size_t c = 0; c < chunks_; ++c) {
    level.insert(level.end(), s_.buckets[c][r].begin(), s_.buckets[c][r].end());
  }
  const size_t perTask = std::max<size_t>(1, limits_.splitVerifyFrom / 4);
  const size_t tasks = std::min({4 * pool.parallelism(), total, tokens / perTask + 1});
  if (s_.rated.size() < tasks) s_.rated.resize(tasks);
  const int need = top_.Need();
  pool.Run(tasks, std::function<void(size_t)>([&](size_t t) {
    SearchScratch::Rated& out = s_.rated[t];
    out.found.clear();
    out.verified = 0;
    for (size_t x = total * t / tasks, end = total * (t + 1) / tasks; x < end; ++x) {
      Prefetch(level, x);
      const uint32_t d = level[x];
      if ((s_.state[d] & 0xFFFF0000u) == tag_) continue;
      s_.state[d] = tag_ | kDone;
      if (!Wanted(d)) continue;
      ++out.verified;
      const int tr = RateOf(d, need, &out.sym);
      if (tr >= 0) out.found.push_back({d, tr});
    }
  }));
  for (size_t t = 0; t < tasks; ++t) {
    s_.verified += s_.rated[t].verified;
    for (const auto& [d, tr] : s_.rated[t].found) Offer(d, tr);
  }
  return true;
}

}  // namespace sembrit
