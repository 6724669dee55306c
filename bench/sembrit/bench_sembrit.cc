// Sembrit against a brute-force scan, SQLite FTS5 and Xapian on a corpus of
// gettext catalogues topped up with Zipf-distributed pairs.
//
// Reported per query mix: latency percentiles of one agent-style query
// (CreateMatcher, MatchSent, DestoryMatcher) and, for the anchors, of their
// BM25 top 200 re-ranked by the match rate; recall of the top 40 against the
// brute-force scan; the anchors' latency ratio to Sembrit. The build
// benchmark reports indexing speed, flush times, the time to open the index
// in a fresh process and its resident memory against the text's UTF-8 size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "anchors.h"
#include "bench_main.h"
#include "corpus.h"
#include "mo_reader.h"
#include "search.h"
#include "sembrit.h"
#include "testing/temp_dir.h"
#include "utf_convert.h"

namespace bench_sembrit {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFloor = 30;
constexpr size_t kRecallK = 40;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
  double p50 = 0, p95 = 0, p99 = 0, mean = 0, max = 0;
};

Figures Percentiles(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
  f.p50 = at(0.50);
  f.p95 = at(0.95);
  f.p99 = at(0.99);
  f.max = v.back();
  for (double x : v) f.mean += x;
  f.mean /= v.size();
  return f;
}

uint64_t RssBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, rss = 0;
  if (f) {
    if (std::fscanf(f, "%lu %lu", &size, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(rss) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Messages that msgunfmt finds in a catalogue, -1 when it cannot be run.
long MsgunfmtCount(const std::string& path) {
  for (char ch : path) {
    const bool safe = isalnum(static_cast<unsigned char>(ch)) || std::strchr("/._-@+", ch);
    if (!safe) return -1;
  }
  FILE* p = popen(("/usr/bin/msgunfmt '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  long n = 0;
  char line[8192];
  while (std::fgets(line, sizeof line, p)) {
    if (std::strncmp(line, "msgid ", 6) == 0) ++n;
  }
  return pclose(p) == 0 ? n : -1;
}

std::u16string U16(const std::string& s) { return sembrit::Utf8ToUtf16(s); }

using Ranked = std::vector<sembrit::Hit>;

// Pair-wise best rates of candidate sides, best first, at most k.
Ranked Rerank(const Corpus& c, const std::vector<int32_t>& libs, const std::u16string& q,
              const std::vector<uint32_t>& sides, size_t k) {
  std::unordered_map<uint64_t, sembrit::Hit> best;
  for (uint32_t i : sides) {
    const Side& s = c.sides[i];
    if (!std::binary_search(libs.begin(), libs.end(), s.lib)) continue;
    const int r = sembrit::MatchRate(q.c_str(), q.size(), s.text.c_str(), s.text.size());
    if (r < kFloor) continue;
    const uint64_t key = (uint64_t(uint32_t(s.lib)) << 32) | uint32_t(s.entry);
    auto it = best.find(key);
    if (it == best.end()) {
      best[key] = {s.lib, s.entry, r};
    } else if (r > it->second.rate) {
      it->second.rate = r;
    }
  }
  Ranked out;
  for (auto& [key, h] : best) out.push_back(h);
  std::sort(out.begin(), out.end(), [](const sembrit::Hit& a, const sembrit::Hit& b) {
    return a.rate != b.rate ? a.rate > b.rate : (a.lib != b.lib ? a.lib < b.lib : a.entry < b.entry);
  });
  if (out.size() > k) out.resize(k);
  return out;
}

Ranked BruteForce(const Corpus& c, const std::vector<int32_t>& libs, const std::u16string& q) {
  std::vector<std::vector<uint32_t>> parts(64);
#pragma omp parallel for schedule(dynamic, 4096)
  for (size_t i = 0; i < c.sides.size(); ++i) {
    const Side& s = c.sides[i];
    if (sembrit::MatchRate(q.c_str(), q.size(), s.text.c_str(), s.text.size()) >= kFloor) {
#pragma omp critical
      parts[i % 64].push_back(static_cast<uint32_t>(i));
    }
  }
  std::vector<uint32_t> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return Rerank(c, libs, q, all, SIZE_MAX);
}

// Share of the brute force's top k that a list holds (ties at the k-th rate
// count either way). Adds to hits and wanted.
void Recall(const Ranked& got, const Ranked& bf, uint64_t* hits, uint64_t* wanted) {
  const size_t k = std::min(kRecallK, bf.size());
  if (k == 0) return;
  const int edge = bf[k - 1].rate;
  std::map<std::pair<int32_t, int32_t>, int> ok;
  for (const auto& h : bf) {
    if (h.rate >= edge) ok[{h.lib, h.entry}] = h.rate;
  }
  for (size_t i = 0; i < std::min(k, got.size()); ++i) {
    auto it = ok.find({got[i].lib, got[i].entry});
    if (it != ok.end() && it->second == got[i].rate) ++*hits;
  }
  *wanted += k;
}

struct MixData {
  std::vector<std::u16string> queries;
  std::vector<Ranked> ours;   // per query
  std::vector<Ranked> brute;  // the first queries only
  Figures latency;
};

struct World {
  Corpus corpus;
  std::string dir;
  std::u16string folder;
  std::string libList;
  SembritHandle indexer = 0;
  double corpusMs = 0, indexPerSec = 0, bulkFlushMs = 0, openMs = 0;
  Figures flush;
  double rss = 0, msgunfmtAgree = 0;
  MixData mixes[3];
  std::unique_ptr<Fts5Anchor> fts;
  std::unique_ptr<XapianAnchor> xapian;
  double ftsBuildMs = 0, xapianBuildMs = 0;
};

Ranked ParseReply(const char16_t* reply) {
  std::string s;
  for (const char16_t* p = reply; *p; ++p) s.push_back(static_cast<char>(*p));
  rapidjson::Document d;
  d.Parse(s.c_str());
  Ranked out;
  if (!d.IsObject() || !d.HasMember("result") || !d["result"].IsArray()) return out;
  for (const auto& it : d["result"].GetArray()) {
    out.push_back({std::atoi(it["lib_id"].GetString()), std::atoi(it["sent_id"].GetString()),
                   it["rate"].GetInt()});
  }
  return out;
}

Ranked QueryOurs(World& w, const std::u16string& q) {
  char16_t buf[2048];
  const SembritHandle m = CreateMatcher(w.folder.c_str(), u"01");
  const int n = MatchSent(m, 0, w.libList.c_str(), q.c_str(), u"", buf, 2048, 1);
  DestoryMatcher(m);
  return n >= 0 ? ParseReply(buf) : Ranked{};
}

void MeasureOpen(World& w, int go, int back) {
  char c;
  if (read(go, &c, 1) != 1) _exit(1);
  malloc_trim(0);
  const uint64_t before = RssBytes();
  const auto t0 = Clock::now();
  const SembritHandle m = CreateMatcher(w.folder.c_str(), u"01");
  const auto t1 = Clock::now();
  const uint64_t after = RssBytes();
  double out[2] = {Ms(t0, t1), static_cast<double>(after - before)};
  if (m == 0) out[0] = -1;
  if (write(back, out, sizeof out) != sizeof out) _exit(1);
  _exit(0);
}

World& W() {
  static World* world = [] {
    auto* w = new World;
    const auto t0 = Clock::now();
    w->corpus = BuildCorpus(bench::Size(6000, 1000000), bench::Size(5000, 900000));
    w->corpusMs = Ms(t0, Clock::now());
    for (int32_t lib : w->corpus.libs) {
      w->libList += (w->libList.empty() ? "" : ",") + std::to_string(lib);
    }
    // The reader cross-checked with msgunfmt on a few catalogues.
    int agree = 0, tried = 0;
    for (const std::string& f : MoFiles()) {
      if (tried == 3) break;
      std::vector<MoMessage> msgs;
      if (!ReadMo(f, &msgs)) continue;
      ++tried;
      agree += MsgunfmtCount(f) == static_cast<long>(msgs.size());
    }
    w->msgunfmtAgree = tried ? double(agree) / tried : 0;

    // Removed at exit; the world itself is never destroyed.
    static ts_testing::TempDir temp;
    w->dir = temp.path();
    w->folder = U16(w->dir);

    int go[2], back[2];
    if (pipe(go) != 0 || pipe(back) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) MeasureOpen(*w, go[0], back[1]);

    w->indexer = CreateIndexer(w->folder.c_str(), u"01");
    std::vector<std::u16string> lib16, entry16;
    const auto t1 = Clock::now();
    std::u16string l, e;
    for (const Side& s : w->corpus.sides) {
      l = U16(std::to_string(s.lib));
      e = U16(std::to_string(s.entry));
      IndexSent(w->indexer, 0, s.text.c_str(), l.c_str(), e.c_str());
    }
    const auto t2 = Clock::now();
    w->indexPerSec = w->corpus.sides.size() / (Ms(t1, t2) / 1000.0);
    IndexFlush(w->indexer);
    w->bulkFlushMs = Ms(t2, Clock::now());
    std::vector<double> flushes;
    for (int i = 0; i < bench::Size(20, 200); ++i) {
      const std::u16string t = U16("single change number " + std::to_string(i) + " of the run");
      const std::u16string id = U16(std::to_string(900000000 + i));
      IndexSent(w->indexer, 0, t.c_str(), u"33", id.c_str());
      const auto a = Clock::now();
      IndexFlush(w->indexer);
      flushes.push_back(Ms(a, Clock::now()));
    }
    w->flush = Percentiles(flushes);

    if (write(go[1], "g", 1) != 1) std::abort();
    double got[2] = {-1, 0};
    if (read(back[0], got, sizeof got) != sizeof got) got[0] = -1;
    waitpid(child, nullptr, 0);
    w->openMs = got[0];
    w->rss = got[1];

    const Mix mixes[] = {Mix::kNearDuplicate, Mix::kRandom, Mix::kCommonWords};
    for (int m = 0; m < 3; ++m) {
      MixData& d = w->mixes[m];
      d.queries = MakeQueries(w->corpus, mixes[m], bench::Size(40, 1000), 100 + m);
      std::vector<double> lat;
      for (const auto& q : d.queries) {
        const auto a = Clock::now();
        d.ours.push_back(QueryOurs(*w, q));
        lat.push_back(Ms(a, Clock::now()));
      }
      d.latency = Percentiles(lat);
      for (long i = 0; i < bench::Size(10, 100); ++i) {
        d.brute.push_back(BruteForce(w->corpus, w->corpus.libs, d.queries[i]));
      }
    }
    return w;
  }();
  return *world;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    World& w = W();
    state.SetIterationTime(1e-3);
    state.counters["sides"] = double(w.corpus.sides.size());
    state.counters["mo_sides"] = double(w.corpus.moSides);
    state.counters["mo_files"] = double(w.corpus.moFiles);
    state.counters["msgunfmt_agree"] = w.msgunfmtAgree;
    state.counters["utf8_MB"] = w.corpus.utf8Bytes / 1e6;
    state.counters["index_sides_per_s"] = w.indexPerSec;
    state.counters["bulk_flush_ms"] = w.bulkFlushMs;
    state.counters["flush1_p50_ms"] = w.flush.p50;
    state.counters["flush1_p95_ms"] = w.flush.p95;
    state.counters["flush1_max_ms"] = w.flush.max;
    state.counters["open_ms"] = w.openMs;
    state.counters["rss_MB"] = w.rss / 1e6;
    state.counters["rss_per_utf8"] = w.rss / double(w.corpus.utf8Bytes);
  }
}
BENCHMARK(BM_Build)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Sembrit(benchmark::State& state) {
  for (auto _ : state) {
    World& w = W();
    const MixData& d = w.mixes[state.range(0)];
    uint64_t hits = 0, wanted = 0;
    for (size_t i = 0; i < d.brute.size(); ++i) Recall(d.ours[i], d.brute[i], &hits, &wanted);
    state.SetIterationTime(d.latency.mean * d.queries.size() / 1000.0);
    state.SetLabel(MixName(static_cast<Mix>(state.range(0))));
    state.counters["p50_ms"] = d.latency.p50;
    state.counters["p95_ms"] = d.latency.p95;
    state.counters["p99_ms"] = d.latency.p99;
    state.counters["recall"] = wanted ? double(hits) / wanted : 1.0;
  }
}
BENCHMARK(BM_Sembrit)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

template <typename Anchor>
void RunAnchor(benchmark::State& state, std::unique_ptr<Anchor>* slot, double* buildMs,
               const char* file) {
  World& w = W();
  if (!*slot) {
    const auto t0 = Clock::now();
    *slot = std::make_unique<Anchor>(w.dir + "/" + file, w.corpus);
    *buildMs = Ms(t0, Clock::now());
  }
  const MixData& d = w.mixes[state.range(0)];
  std::vector<double> lat;
  uint64_t hits = 0, wanted = 0;
  const size_t n = static_cast<size_t>(bench::Size(20, 300));
  for (size_t i = 0; i < std::min(n, d.queries.size()); ++i) {
    const auto a = Clock::now();
    const Ranked r = Rerank(w.corpus, w.corpus.libs, d.queries[i], (*slot)->Top(d.queries[i], 200),
                            kRecallK);
    lat.push_back(Ms(a, Clock::now()));
    if (i < d.brute.size()) Recall(r, d.brute[i], &hits, &wanted);
  }
  const Figures f = Percentiles(lat);
  state.SetIterationTime(f.mean * lat.size() / 1000.0);
  state.SetLabel(MixName(static_cast<Mix>(state.range(0))));
  state.counters["build_ms"] = *buildMs;
  state.counters["p50_ms"] = f.p50;
  state.counters["p95_ms"] = f.p95;
  state.counters["p99_ms"] = f.p99;
  state.counters["recall"] = wanted ? double(hits) / wanted : 1.0;
  state.counters["ratio_p50"] = f.p50 / std::max(d.latency.p50, 1e-6);
  state.counters["ratio_mean"] = f.mean / std::max(d.latency.mean, 1e-6);
}

void BM_Fts5(benchmark::State& state) {
  for (auto _ : state) RunAnchor(state, &W().fts, &W().ftsBuildMs, "fts5.db");
}
BENCHMARK(BM_Fts5)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Xapian(benchmark::State& state) {
  for (auto _ : state) RunAnchor(state, &W().xapian, &W().xapianBuildMs, "xapian");
}
BENCHMARK(BM_Xapian)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench_sembrit
