// CalMatchRate and SplitWordSimple on sentence pairs of 10, 40 and 200
// words, Latin and CJK, each timed against an anchor on the same data:
//   CalMatchRate     vs. the same tokens rated by a full, flat LCS matrix;
//   SplitWordSimple  vs. boost::algorithm::split at whitespace.
// Each benchmark times both sides in alternating batches and reports
// ours_ns, anchor_ns (per call) and ratio = ours / anchor.
#include <benchmark/benchmark.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "corvasse.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::u16string> LatinWords() {
  std::vector<std::u16string> words;
  std::ifstream in("/usr/share/dict/american-english-huge");
  std::string line;
  while (std::getline(in, line) && words.size() < 50000) {
    bool ascii = !line.empty();
    for (unsigned char c : line) ascii = ascii && c < 0x80 && c != '\'';
    if (ascii) words.emplace_back(line.begin(), line.end());
  }
  if (words.empty()) {  // no word list installed: made-up words
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
      std::u16string w;
      for (int n = 3 + rng() % 6; n > 0; --n) w += static_cast<char16_t>(u'a' + rng() % 26);
      words.push_back(w);
    }
  }
  return words;
}

struct Pair {
  std::u16string a, b;
};

// A sentence of n words and a second one with about a fifth of its words
// replaced, dropped or doubled, so that the two rate in the seventies.
Pair MakePair(bool cjk, int n, unsigned seed) {
  static const std::vector<std::u16string> latin = LatinWords();
  std::mt19937 rng(seed);
  auto word = [&]() {
    if (!cjk) return latin[rng() % latin.size()];
    std::u16string w;
    for (int k = 1 + rng() % 3; k > 0; --k) w += static_cast<char16_t>(0x4E00 + rng() % 20902);
    return w;
  };
  const std::u16string gap = cjk ? u"" : u" ";
  std::vector<std::u16string> words;
  for (int i = 0; i < n; ++i) words.push_back(word());
  Pair p;
  for (int i = 0; i < n; ++i) {
    p.a += (i ? gap : u"") + words[i];
    const unsigned roll = rng() % 20;
    std::u16string w = roll == 0 ? std::u16string() : roll == 1 ? word() : words[i];
    if (roll == 2) w += gap + words[i];
    if (!w.empty()) p.b += (p.b.empty() ? u"" : gap) + w;
  }
  p.a += cjk ? u"。" : u".";
  p.b += cjk ? u"。" : u".";
  return p;
}

// The split tokens as views into the one buffer the split wrote, so that the
// anchor pays for no per-token string.
struct Tokens {
  std::vector<char16_t> buf;
  std::vector<std::u16string_view> words;

  explicit Tokens(const std::u16string& s) : buf(3 * s.size() + 4) {
    SplitWordSimple(s.c_str(), buf.data(), static_cast<int>(3 * s.size()),
                    SPLIT_LOWERCASE | SPLIT_SYMBOL_AS_SPACE);
    const char16_t* start = buf.data();
    for (const char16_t* p = buf.data();; ++p) {
      if (*p != 0 && *p != 0xFFFF) continue;
      words.emplace_back(start, static_cast<size_t>(p - start));
      if (*p == 0) break;
      start = p + 1;
    }
  }
};

// The textbook rate: split, then a full (nA + 1) x (nB + 1) LCS matrix, kept
// in one flat allocation (row-major), as a careful plain implementation would.
int AnchorRate(const std::u16string& a, const std::u16string& b) {
  const Tokens ta(a), tb(b);
  const std::vector<std::u16string_view>& x = ta.words;
  const std::vector<std::u16string_view>& y = tb.words;
  const size_t w = y.size() + 1;
  std::vector<int> m((x.size() + 1) * w, 0);
  for (size_t i = 1; i <= x.size(); ++i)
    for (size_t j = 1; j <= y.size(); ++j)
      m[i * w + j] = x[i - 1] == y[j - 1] ? m[(i - 1) * w + j - 1] + 1
                                         : std::max(m[(i - 1) * w + j], m[i * w + j - 1]);
  return static_cast<int>(2.0 * m[x.size() * w + y.size()] / (x.size() + y.size()) * 100.0);
}

// Times ours and the anchor in alternating batches of calls.
template <typename Ours, typename Anchor>
void Compare(benchmark::State& state, Ours ours, Anchor anchor) {
  constexpr int kBatch = 8;
  double oursNs = 0, anchorNs = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(ours());
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(anchor());
    auto t2 = Clock::now();
    oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    anchorNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  state.counters["ours_ns"] = oursNs / calls;
  state.counters["anchor_ns"] = anchorNs / calls;
  state.counters["ratio"] = anchorNs > 0 ? oursNs / anchorNs : 0;
}

void BM_CalMatchRate(benchmark::State& state) {
  const Pair p = MakePair(state.range(0) != 0, static_cast<int>(state.range(1)), 11);
  const int la = static_cast<int>(p.a.size()), lb = static_cast<int>(p.b.size());
  if (CalMatchRate(p.a.c_str(), la, p.b.c_str(), lb, 0) != AnchorRate(p.a, p.b)) {
    state.SkipWithError("rates differ");
    return;
  }
  state.counters["rate"] = CalMatchRate(p.a.c_str(), la, p.b.c_str(), lb, 0);
  Compare(
      state, [&] { return CalMatchRate(p.a.c_str(), la, p.b.c_str(), lb, 0); },
      [&] { return AnchorRate(p.a, p.b); });
}

void BM_SplitWordSimple(benchmark::State& state) {
  const Pair p = MakePair(state.range(0) != 0, static_cast<int>(state.range(1)), 23);
  std::vector<char16_t> dst(3 * p.a.size() + 4);
  const int dstCount = static_cast<int>(3 * p.a.size());
  std::vector<std::u16string> parts;
  Compare(
      state, [&] { return SplitWordSimple(p.a.c_str(), dst.data(), dstCount, 9); },
      [&] {
        boost::algorithm::split(parts, p.a, boost::algorithm::is_any_of(u" \t\r\n"),
                                boost::algorithm::token_compress_on);
        return parts.size();
      });
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cjk", "words"});
  for (int64_t cjk : {0, 1})
    for (int64_t n : {10, 40, 200}) b->Args({cjk, n});
}

BENCHMARK(BM_CalMatchRate)->Apply(Sizes);
BENCHMARK(BM_SplitWordSimple)->Apply(Sizes);

}  // namespace
