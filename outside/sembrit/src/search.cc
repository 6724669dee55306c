#include "search.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rate.h"
#include "tokens.h"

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

// Document lengths n with TokenRate(min(w, n), nQ, n) >= need: [lo, hi], or
// lo > hi when there is none.
void LengthRange(uint32_t w, uint32_t nQ, int need, uint32_t* lo, uint32_t* hi) {
  *lo = 1;
  *hi = 0;
  if (w == 0 || TokenRate(w, nQ, w) < need) return;
  uint32_t a = 1, b = w;  // rising part: TokenRate(n, nQ, n)
  while (a < b) {
    const uint32_t mid = a + (b - a) / 2;
    if (TokenRate(mid, nQ, mid) >= need) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  *lo = a;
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
  uint32_t a = 1, b = w;
  if (!reaches(b)) return w + 1;
  while (a < b) {
    const uint32_t mid = a + (b - a) / 2;
    if (reaches(mid)) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  return a;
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
    for (uint32_t k = x; k < x + 16; ++k) {
      if (c[k] >= t) f(k);
    }
  }
  for (; x < z; ++x) {
    if (c[x] >= t) f(x);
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
  verified_ = 0;
  if (len == 0 || k == 0 || libs.empty()) return {};

  std::u16string scratch;
  std::vector<std::u16string_view> views;
  Tokenize(query, len, &scratch, &views);
  const uint32_t nQ = static_cast<uint32_t>(views.size());

  // Symbols: distinct tokens that occur in the index, with their counts.
  SymbolTable table;
  table.Reset(views.size());
  std::vector<uint32_t> symToken, weight, pattern;
  for (auto v : views) {
    const uint32_t id = index.vocab().Find(v);
    if (id == Vocab::kNone) {
      pattern.push_back(UINT32_MAX);
      continue;
    }
    uint32_t sym = table.Get(id);
    if (sym == Vocab::kNone) {
      sym = static_cast<uint32_t>(symToken.size());
      table.Put(id, sym);
      symToken.push_back(id);
      weight.push_back(0);
    }
    ++weight[sym];
    pattern.push_back(sym);
  }
  const uint32_t m = static_cast<uint32_t>(symToken.size());
  if (m == 0) return {};

  std::vector<uint32_t> order(m);
  std::vector<size_t> df(m);
  for (uint32_t s = 0; s < m; ++s) {
    order[s] = s;
    df[s] = index.postings(symToken[s]).size();
  }
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return df[a] != df[b] ? df[a] < df[b] : a < b;
  });
  std::vector<uint32_t> suffixW(m + 1, 0);
  for (uint32_t i = m; i-- > 0;) suffixW[i] = suffixW[i + 1] + weight[order[i]];

  const uint32_t docs = index.docs();
  if (state_.size() < docs) state_.resize(docs, 0);
  if (++epoch_ > 0xFFFF) {
    std::fill(state_.begin(), state_.end(), 0);
    epoch_ = 1;
  }
  const uint32_t tag = epoch_ << 16;

  // Library test: a table when the ids are small, as they are in practice.
  const bool smallLibs = libs.front() >= 0 && libs.back() < (1 << 16);
  if (smallLibs) {
    libTable_.assign(static_cast<size_t>(libs.back()) + 1, 0);
    for (int32_t l : libs) libTable_[l] = 1;
  }
  auto wanted = [&](uint32_t d) {
    if (index.dead(d)) return false;
    const int32_t l = index.lib(d);
    if (smallLibs) return l >= 0 && static_cast<size_t>(l) < libTable_.size() && libTable_[l];
    return std::binary_search(libs.begin(), libs.end(), l);
  };

  BitLcs lcs(pattern, m);
  TopK top(k, floor);
  std::vector<uint32_t> symText;
  auto verify = [&](uint32_t d) {
    ++verified_;
    state_[d] = tag | kDone;
    const uint32_t n = index.tokenCount(d);
    const uint32_t* toks = index.tokens(d);
    symText.resize(n);
    for (uint32_t i = 0; i < n; ++i) symText[i] = table.Get(toks[i]);
    const int tr = TokenRate(lcs.Length(symText.data(), n), nQ, n);
    if (tr < top.Need()) return;  // the final rate is never above tr
    bool same = false;
    if (tr == 100) {
      const std::u16string_view t = index.text(d);
      same = SameApartFromWhitespace(query, len, t.data(), t.size());
    }
    top.Offer(Hit{index.lib(d), index.entry(d), FinalRate(tr, same)});
  };
  // The base ids [first, end) of documents with lengths in [lo, hi].
  auto baseIds = [&](uint32_t lo, uint32_t hi, uint32_t* first, uint32_t* end) {
    *first = index.baseStartOfLength(lo);
    *end = hi >= UINT32_MAX - 1 ? index.baseDocs() : index.baseStartOfLength(hi + 1);
  };
  auto baseRun = [&](uint32_t sym, uint32_t first, uint32_t end, const uint32_t** b,
                     const uint32_t** e) {
    const Index::Postings p = index.postings(symToken[sym]);
    *b = std::lower_bound(p.base, p.base + p.baseCount, first << 1);
    *e = std::lower_bound(*b, p.base + p.baseCount, end << 1);
    return p.tail;
  };
  // First index of the suffix that cannot supply `alpha` alone.
  auto suffixStart = [&](uint32_t alpha) {
    uint32_t s = m;
    while (s > 0 && suffixW[s - 1] < alpha) --s;
    return s;
  };
  // Whether a document holding none of the tokens before j can still reach
  // need, and the lengths it may have.
  auto openAt = [&](uint32_t j, int need, uint32_t* lo, uint32_t* hi) {
    LengthRange(suffixW[j], nQ, need, lo, hi);
    return *lo <= *hi && j < suffixStart(MinOverlap(suffixW[j], nQ, need, *lo, *hi));
  };

  // Eager phase: verify the documents of rare tokens as they come.
  uint32_t i = 0;
  for (; i < m; ++i) {
    uint32_t lo, hi, first, end;
    if (!openAt(i, top.Need(), &lo, &hi)) return top.Take();
    baseIds(lo, hi, &first, &end);
    const uint32_t *b, *e;
    const std::vector<uint32_t>* tail = baseRun(order[i], first, end, &b, &e);
    if (static_cast<size_t>(e - b) + (tail ? tail->size() : 0) > limits_.eagerList) break;
    auto visit = [&](uint32_t d) {
      if ((state_[d] & 0xFFFF0000u) == tag) return;
      state_[d] = tag | kDone;
      if (wanted(d)) verify(d);
    };
    for (; b < e; ++b) visit(Index::PostDoc(*b));
    if (tail) {
      for (uint32_t v : *tail) {
        const uint32_t d = Index::PostDoc(v);
        const uint32_t n = index.tokenCount(d);
        if (n >= lo && n <= hi) visit(d);
      }
    }
  }
  if (i >= m) return top.Take();

  // Counting phase. A document reached here holds none of the tokens before
  // i0 (else it was verified), so its overlap with the tokens from i0 on
  // bounds its LCS. The overlaps are counted one byte per document over the
  // length range, which keeps the counters in cache and lets a vector scan
  // pick the candidates; 255 stands for "255 or more".
  const uint32_t i0 = i;
  uint32_t lo, hi, first, end;
  LengthRange(suffixW[i0], nQ, top.Need(), &lo, &hi);
  baseIds(lo, hi, &first, &end);
  const uint32_t baseDocs = index.baseDocs();
  // Base document d counts at d - slotBase, tail document d at
  // tailSlot + d - baseDocs.
  const uint32_t slotBase = first;
  const uint32_t tailSlot = end - first;
  count_.assign(static_cast<size_t>(tailSlot) + (docs - baseDocs), 0);
  uint8_t* const count = count_.data();
  auto bump = [](uint8_t* c, uint32_t add) {
    const uint32_t v = *c + add;
    *c = static_cast<uint8_t>(v < 255 ? v : 255);
  };
  auto countToken = [&](uint32_t sym) {
    const uint32_t w = std::min<uint32_t>(weight[sym], 255);
    const uint32_t *b, *e;
    const std::vector<uint32_t>* tail = baseRun(sym, first, end, &b, &e);
    // A token the document holds once adds 1, whatever the query's count.
    for (; b < e; ++b) bump(&count[Index::PostDoc(*b) - slotBase], Index::PostRepeated(*b) ? w : 1);
    if (tail) {
      for (uint32_t v : *tail) {
        bump(&count[tailSlot + Index::PostDoc(v) - baseDocs], Index::PostRepeated(v) ? w : 1);
      }
    }
  };
  // Verifies, in falling order of the bound, the documents whose counts may
  // still reach the k-th best while the weight `rest` is not counted; at
  // most budget of them.
  auto verifyCounted = [&](uint32_t rest, size_t budget) {
    for (auto& bk : buckets_) bk.clear();
    const int need = top.Need();
    auto offer = [&](uint32_t d, uint32_t c, uint32_t n) {
      if ((state_[d] & 0xFFFF0000u) == tag) return;  // verified already
      if (!wanted(d)) {
        state_[d] = tag | kDone;
        return;
      }
      if (c == 255) c = suffixW[i0];
      // floor(200 L / (nQ + n)) in integers is never below TokenRate.
      const uint64_t l = std::min<uint32_t>(c + rest, n);
      const int ub = static_cast<int>(200 * l / (uint64_t{nQ} + n));
      if (ub >= need) buckets_[std::min(ub, 100)].push_back(d);
    };
    // The least count a document of n tokens needs; 0 when none suffices.
    auto leastCount = [&](uint32_t n) -> uint32_t {
      const uint64_t l = (uint64_t(need) * (nQ + n) + 199) / 200;  // least LCS
      if (l > n) return 0;
      return l > rest ? static_cast<uint32_t>(l - rest) : 1;
    };
    for (uint32_t n = lo; n <= hi && index.baseStartOfLength(n) < end; ++n) {
      const uint32_t t = leastCount(n);
      if (t == 0 || t > 255) continue;
      const uint32_t a = std::max(index.baseStartOfLength(n), first) - slotBase;
      const uint32_t z = std::min(index.baseStartOfLength(n + 1), end) - slotBase;
      if (a >= z) continue;
      ScanAtLeast(count, a, z, static_cast<uint8_t>(t),
                  [&](uint32_t x) { offer(slotBase + x, count[x], n); });
    }
    for (uint32_t d = baseDocs; d < docs; ++d) {
      const uint32_t c = count[tailSlot + d - baseDocs];
      if (c == 0) continue;
      const uint32_t n = index.tokenCount(d);
      if (n >= lo && n <= hi) offer(d, c, n);
    }
    size_t done = 0;
    for (int r = 100; r >= top.Need() && done < budget; --r) {
      const std::vector<uint32_t>& bk = buckets_[r];
      for (size_t x = 0; x < bk.size(); ++x) {
        if (r < top.Need() || done >= budget) break;
        // The documents are scattered: fetch ahead of use.
        if (x + 16 < bk.size()) index.PrefetchOffset(bk[x + 16]);
        if (x + 8 < bk.size()) index.PrefetchTokens(bk[x + 8]);
        verify(bk[x]);
        ++done;
      }
    }
  };
  for (int probes = 0; i < m; ++i) {
    // A long list ahead: lift the k-th best first, which may narrow the
    // lengths left to count.
    if (probes < 2 && index.postings(symToken[order[i]]).size() > limits_.probeList) {
      ++probes;
      verifyCounted(suffixW[i], limits_.probeBudget);
      uint32_t loNew, hiNew;
      if (!openAt(i0, top.Need(), &loNew, &hiNew)) return top.Take();
      lo = std::max(lo, loNew);
      hi = std::min(hi, hiNew);
      uint32_t firstNew, endNew;
      baseIds(lo, hi, &firstNew, &endNew);
      first = std::max(first, firstNew);  // the slots stay where they are
      end = std::max(first, std::min(end, endNew));
    }
    countToken(order[i]);
  }
  verifyCounted(0, SIZE_MAX);
  return top.Take();
}

}  // namespace sembrit
