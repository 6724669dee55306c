#include "search.h"

#include <algorithm>
#include <string>

#include "rate.h"
#include "tokens.h"

namespace sembrit {

namespace {

constexpr uint16_t kDone = 0xFFFF;
constexpr size_t kEagerLimit = 1024;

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
  if (mark_.size() < docs) {
    mark_.resize(docs, 0);
    cnt_.resize(docs, 0);
  }
  if (++epoch_ == 0) {
    std::fill(mark_.begin(), mark_.end(), 0);
    epoch_ = 1;
  }

  BitLcs lcs(pattern, m);
  TopK top(k, floor);
  std::vector<uint32_t> symText;
  auto wanted = [&](uint32_t d) {
    return !index.dead(d) && std::binary_search(libs.begin(), libs.end(), index.lib(d));
  };
  auto verify = [&](uint32_t d) {
    ++verified_;
    const uint32_t n = index.tokenCount(d);
    const uint32_t* toks = index.tokens(d);
    symText.resize(n);
    for (uint32_t i = 0; i < n; ++i) symText[i] = table.Get(toks[i]);
    const int tr = TokenRate(lcs.Length(symText.data(), n), nQ, n);
    bool same = false;
    if (tr == 100) {
      const std::u16string_view t = index.text(d);
      same = SameApartFromWhitespace(query, len, t.data(), t.size());
    }
    top.Offer(Hit{index.lib(d), index.entry(d), FinalRate(tr, same)});
  };
  // Walks the documents of token sym with lengths in [lo, hi].
  auto forEach = [&](uint32_t sym, uint32_t lo, uint32_t hi, auto&& fn) {
    const Index::Postings p = index.postings(symToken[sym]);
    const uint32_t first = index.baseStartOfLength(lo);
    const uint32_t end = hi >= UINT32_MAX - 1 ? index.baseDocs() : index.baseStartOfLength(hi + 1);
    const uint32_t* b = std::lower_bound(p.base, p.base + p.baseCount, first);
    const uint32_t* e = std::lower_bound(b, p.base + p.baseCount, end);
    for (; b < e; ++b) fn(*b);
    if (p.tail) {
      for (uint32_t d : *p.tail) {
        const uint32_t n = index.tokenCount(d);
        if (n >= lo && n <= hi) fn(d);
      }
    }
  };
  auto rangeCount = [&](uint32_t sym, uint32_t lo, uint32_t hi) {
    const Index::Postings p = index.postings(symToken[sym]);
    const uint32_t first = index.baseStartOfLength(lo);
    const uint32_t end = hi >= UINT32_MAX - 1 ? index.baseDocs() : index.baseStartOfLength(hi + 1);
    const uint32_t* b = std::lower_bound(p.base, p.base + p.baseCount, first);
    const uint32_t* e = std::lower_bound(b, p.base + p.baseCount, end);
    return static_cast<size_t>(e - b) + (p.tail ? p.tail->size() : 0);
  };
  // First index of the suffix that cannot supply `alpha` alone.
  auto suffixStart = [&](uint32_t alpha) {
    uint32_t s = m;
    while (s > 0 && suffixW[s - 1] < alpha) --s;
    return s;
  };

  // Eager phase: verify the documents of rare tokens as they come.
  uint32_t i = 0;
  bool exhausted = false;
  for (; i < m; ++i) {
    const int need = top.Need();
    uint32_t lo, hi;
    LengthRange(suffixW[i], nQ, need, &lo, &hi);
    if (lo > hi || i >= suffixStart(MinOverlap(suffixW[i], nQ, need, lo, hi))) {
      exhausted = true;
      break;
    }
    if (rangeCount(order[i], lo, hi) > kEagerLimit) break;
    forEach(order[i], lo, hi, [&](uint32_t d) {
      if (mark_[d] == epoch_) return;
      mark_[d] = epoch_;
      cnt_[d] = kDone;
      if (wanted(d)) verify(d);
    });
  }
  if (exhausted || i >= m) return top.Take();

  // Counting phase over the rest of the prefix; no verification meanwhile,
  // so one length range and one suffix hold for the whole pass.
  const int need0 = top.Need();
  uint32_t lo, hi;
  LengthRange(suffixW[i], nQ, need0, &lo, &hi);
  const uint32_t s = suffixStart(MinOverlap(suffixW[i], nQ, need0, lo, hi));
  std::vector<uint32_t> cands;
  for (uint32_t j = i; j < s; ++j) {
    const uint16_t w = static_cast<uint16_t>(std::min<uint32_t>(weight[order[j]], kDone - 1));
    forEach(order[j], lo, hi, [&](uint32_t d) {
      if (mark_[d] != epoch_) {
        mark_[d] = epoch_;
        if (!wanted(d)) {
          cnt_[d] = kDone;
          return;
        }
        cnt_[d] = w;
        cands.push_back(d);
      } else if (cnt_[d] != kDone) {
        cnt_[d] = static_cast<uint16_t>(std::min<uint32_t>(cnt_[d] + w, kDone - 1));
      }
    });
  }

  // Verification in falling order of the rate bound.
  const uint32_t wSuffix = suffixW[s];
  std::vector<std::vector<uint32_t>> buckets(101);
  for (uint32_t d : cands) {
    const uint32_t n = index.tokenCount(d);
    const int ub = TokenRate(std::min<uint32_t>(cnt_[d] + wSuffix, n), nQ, n);
    if (ub >= need0) buckets[std::min(ub, 100)].push_back(d);
  }
  for (int r = 100; r >= need0; --r) {
    if (r < top.Need()) break;
    for (uint32_t d : buckets[r]) {
      if (r < top.Need()) break;
      verify(d);
    }
  }
  return top.Take();
}

}  // namespace sembrit
