// Sembrit at three sizes against a brute-force scan, SQLite FTS5 and Xapian,
// on a corpus of gettext catalogues topped up with Zipf-distributed pairs.
//
// Per size (100k, 1M and 10M sides; --tiny shrinks them):
//   BM_Build    indexing speed; the bulk flush and the time until its snapshot
//               is in place; the open in a fresh process with the page cache
//               warm and cold; the resident memory after the open and after
//               the three query mixes, against the text's UTF-8 size.
//   BM_Sembrit  per mix, latency percentiles of one agent-style query
//               (CreateMatcher, MatchSent, DestoryMatcher, the indexer alive
//               in the same process) and the recall of the top 40 against
//               the brute-force scan.
//   BM_Fts5, BM_Xapian (100k and 1M)  the anchor's BM25 top 200 re-ranked by
//               the match rate, timed query by query in turn with Sembrit on
//               the same queries; the ratios come from those pairs, for the
//               whole anchor and for its own part without the re-rank.
//   BM_Flush    a long run of single changes, each flushed, that crosses the
//               journal size at which the snapshot is rewritten.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "bench/common/bench_main.h"
#include "bench/common/bench_stats.h"
#include "bench/sembrit/anchors.h"
#include "bench/sembrit/brute_force.h"
#include "bench/sembrit/corpus.h"
#include "bench/sembrit/mo_reader.h"
#include "bench/sembrit/probe.h"
#include "bench/sembrit/ranking.h"
#include "corvasse/textrules/utf_convert.h"
#include "sembrit.h"
#include "testing/temp_dir.h"

namespace bench_sembrit {
namespace {

using bench::Ms;

using Clock = std::chrono::steady_clock;

struct SizeSpec {
  const char* name;
  long tiny, full;
  bool anchors;
  long recallFull;  // queries per mix checked against the brute force
};
constexpr SizeSpec kSizes[] = {{"100k", 3000, 100000, true, 100},
                               {"1M", 6000, 1000000, true, 100},
                               {"10M", 9000, 10000000, false, 50}};
constexpr Mix kMixes[] = {Mix::kNearDuplicate, Mix::kRandom, Mix::kCommonWords};

struct Figures {
  double p50 = 0, p95 = 0, p99 = 0, mean = 0, max = 0, sum = 0;
};

Figures Percentiles(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.p50 = bench::PercentileOfSorted(v, 0.50);
  f.p95 = bench::PercentileOfSorted(v, 0.95);
  f.p99 = bench::PercentileOfSorted(v, 0.99);
  f.max = v.back();
  for (double x : v) f.sum += x;
  f.mean = f.sum / v.size();
  return f;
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

// Share of a few catalogues whose message count our reader and msgunfmt agree on.
double MsgunfmtAgreement() {
  int agree = 0, tried = 0;
  for (const std::string& f : MoFiles()) {
    if (tried == 3) break;
    std::vector<MoMessage> msgs;
    if (!ReadMo(f, &msgs)) continue;
    ++tried;
    agree += MsgunfmtCount(f) == static_cast<long>(msgs.size());
  }
  return tried ? double(agree) / tried : 0;
}

std::u16string U16(const std::string& s) { return sembrit::Utf8ToUtf16(s); }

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

struct MixData {
  std::vector<std::u16string> queries;
  std::vector<Ranked> ours;   // per query
  std::vector<Ranked> brute;  // the first queries only
  Figures latency;
};

struct World {
  int size = 0;
  Corpus corpus;
  std::unique_ptr<ts_testing::TempDir> temp;
  std::string dir;
  std::u16string folder;
  std::string libList;
  SembritHandle indexer = 0;
  double corpusMs = 0, indexPerSec = 0, bulkFlushMs = 0, snapshotMs = 0, snapshotBytes = 0;
  // The process's peak resident set in each phase of the build: the corpus,
  // the indexing, the bulk flush until its snapshot is in place, the rest.
  double peakCorpus = 0, peakIndex = 0, peakSnapshot = 0, peakRest = 0;
  Probe::Figures warm{}, cold{};
  double msgunfmtAgree = 0;
  MixData mixes[3];
  std::unique_ptr<Fts5Anchor> fts;
  std::unique_ptr<XapianAnchor> xapian;
  double ftsBuildMs = 0, xapianBuildMs = 0;

  std::string Path(const char* ext) const { return dir + "/01" + ext; }
  ~World() {
    if (indexer) DestoryIndexer(indexer);
  }
};

Ranked QueryOurs(const World& w, const std::u16string& q) {
  char16_t buf[2048];
  const SembritHandle m = CreateMatcher(w.folder.c_str(), u"01");
  const int n = MatchSent(m, 0, w.libList.c_str(), q.c_str(), u"", buf, 2048, 1);
  DestoryMatcher(m);
  return n >= 0 ? ParseReply(buf) : Ranked{};
}

// The open of the index in a fresh process: [0] ms (-1 on failure), [1] the
// growth of the resident set. The cold probe first drops the files' pages
// ([2] the share still cached), and after the open runs every query of the
// three mixes: [3] the growth of the resident set after them.
void OpenProbe(const World& w, bool cold, Probe::Figures* out) {
  if (cold) {
    DropCache(w.Path(".sbs"));
    DropCache(w.Path(".sbj"));
    (*out)[2] = CachedShare(w.Path(".sbs"));
  }
  malloc_trim(0);
  const uint64_t before = RssBytes();
  const auto t0 = Clock::now();
  const SembritHandle m = CreateMatcher(w.folder.c_str(), u"01");
  (*out)[0] = m == 0 ? -1 : Ms(t0, Clock::now());
  (*out)[1] = static_cast<double>(RssBytes() - before);
  if (!cold) return;
  for (const MixData& d : w.mixes) {
    for (const auto& q : d.queries) QueryOurs(w, q);
  }
  DestoryMatcher(m);
  (*out)[3] = static_cast<double>(RssBytes() - before);
}

// Flushes until the snapshot that the bulk flush set going is in place (the
// journal small again); true when it is.
bool AwaitSnapshot(const World& w) {
  const auto t0 = Clock::now();
  while (Stat(w.Path(".sbj")).size > (1u << 20)) {
    if (Ms(t0, Clock::now()) > 30 * 60e3) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (IndexFlush(w.indexer) != 0) return false;
  }
  return true;
}

// The peak of the phase that ends now; the next one starts from here.
double PhasePeak() {
  const double peak = static_cast<double>(PeakRssBytes());
  ResetPeakRss();
  return peak;
}

void IndexCorpus(World& w) {
  w.peakCorpus = PhasePeak();
  w.indexer = CreateIndexer(w.folder.c_str(), u"01");
  const auto t1 = Clock::now();
  std::u16string l, e;
  for (const Side& s : w.corpus.sides) {
    l = U16(std::to_string(s.lib));
    e = U16(std::to_string(s.entry));
    IndexSent(w.indexer, 0, s.text.c_str(), l.c_str(), e.c_str());
  }
  const auto t2 = Clock::now();
  w.indexPerSec = w.corpus.sides.size() / (Ms(t1, t2) / 1000.0);
  w.peakIndex = PhasePeak();
  IndexFlush(w.indexer);
  w.bulkFlushMs = Ms(t2, Clock::now());
  if (!AwaitSnapshot(w)) std::fprintf(stderr, "the snapshot did not come\n");
  w.snapshotMs = Ms(t2, Clock::now());
  w.snapshotBytes = static_cast<double>(Stat(w.Path(".sbs")).size);
  w.peakSnapshot = PhasePeak();
}

std::unique_ptr<World> BuildWorld(int size) {
  auto w = std::make_unique<World>();
  w->size = size;
  const long total = bench::Size(kSizes[size].tiny, kSizes[size].full);
  const auto t0 = Clock::now();
  w->corpus = BuildCorpus(total, std::min<long>(total / 10 * 9, 900000));
  w->corpusMs = Ms(t0, Clock::now());
  for (int32_t lib : w->corpus.libs) {
    if (!w->libList.empty()) w->libList += ',';
    w->libList += std::to_string(lib);
  }
  w->msgunfmtAgree = MsgunfmtAgreement();
  for (int m = 0; m < 3; ++m) {
    w->mixes[m].queries = MakeQueries(w->corpus, kMixes[m], bench::Size(40, 1000), 100 + m);
  }
  w->temp = std::make_unique<ts_testing::TempDir>();
  w->dir = w->temp->path();
  w->folder = U16(w->dir);

  // Forked before this process opens the index.
  const World& cw = *w;
  Probe warm([&cw](Probe::Figures* out) { OpenProbe(cw, false, out); });
  Probe cold([&cw](Probe::Figures* out) { OpenProbe(cw, true, out); });

  IndexCorpus(*w);
  for (MixData& d : w->mixes) {
    std::vector<double> lat;
    for (const auto& q : d.queries) {
      const auto a = Clock::now();
      d.ours.push_back(QueryOurs(*w, q));
      lat.push_back(Ms(a, Clock::now()));
    }
    d.latency = Percentiles(lat);
  }
  w->warm = warm.Run();
  w->cold = cold.Run();

  const BruteForce brute(w->corpus);
  for (MixData& d : w->mixes) {
    for (long i = 0; i < bench::Size(10, kSizes[size].recallFull); ++i) {
      d.brute.push_back(brute.Scan(d.queries[i]));
    }
  }
  w->peakRest = PhasePeak();
  return w;
}

World& W(int size) {
  static std::unique_ptr<World> world;
  if (!world || world->size != size) {
    world.reset();  // one size in memory at a time
    world = BuildWorld(size);
  }
  return *world;
}

void BM_Build(benchmark::State& state, int size) {
  for (auto _ : state) {
    World& w = W(size);
    const double utf8 = static_cast<double>(w.corpus.utf8Bytes);
    state.SetIterationTime(1e-3);
    state.counters["sides"] = double(w.corpus.sides.size());
    state.counters["mo_sides"] = double(w.corpus.moSides);
    state.counters["mo_files"] = double(w.corpus.moFiles);
    state.counters["msgunfmt_agree"] = w.msgunfmtAgree;
    state.counters["utf8_MB"] = utf8 / 1e6;
    state.counters["index_sides_per_s"] = w.indexPerSec;
    state.counters["bulk_flush_ms"] = w.bulkFlushMs;
    state.counters["snapshot_ms"] = w.snapshotMs;
    state.counters["snapshot_MB"] = w.snapshotBytes / 1e6;
    state.counters["open_warm_ms"] = w.warm[0];
    state.counters["open_cold_ms"] = w.cold[0];
    state.counters["cold_cached_share"] = w.cold[2];
    state.counters["rss_open_MB"] = w.cold[1] / 1e6;
    state.counters["rss_open_per_utf8"] = w.cold[1] / utf8;
    state.counters["rss_after_MB"] = w.cold[3] / 1e6;
    state.counters["rss_after_per_utf8"] = w.cold[3] / utf8;
    state.counters["peak_corpus_MB"] = w.peakCorpus / 1e6;
    state.counters["peak_index_MB"] = w.peakIndex / 1e6;
    state.counters["peak_snapshot_MB"] = w.peakSnapshot / 1e6;
    state.counters["peak_rest_MB"] = w.peakRest / 1e6;
  }
}

void BM_Sembrit(benchmark::State& state, int size, int mix) {
  for (auto _ : state) {
    const MixData& d = W(size).mixes[mix];
    uint64_t hits = 0, wanted = 0;
    for (size_t i = 0; i < d.brute.size(); ++i) Recall(d.ours[i], d.brute[i], &hits, &wanted);
    state.SetIterationTime(d.latency.sum / 1000.0);
    state.counters["p50_ms"] = d.latency.p50;
    state.counters["p95_ms"] = d.latency.p95;
    state.counters["p99_ms"] = d.latency.p99;
    state.counters["mean_ms"] = d.latency.mean;
    state.counters["max_ms"] = d.latency.max;
    state.counters["recall"] = wanted ? double(hits) / wanted : 1.0;
    state.counters["recall_queries"] = double(d.brute.size());
  }
}

// Ours, then the anchor's, query by query: a change of load hits both.
template <typename Anchor>
void RunAnchor(benchmark::State& state, int size, int mix, std::unique_ptr<Anchor> World::*slot,
               double World::*buildMs, const char* file) {
  World& w = W(size);
  if (!(w.*slot)) {
    const auto t0 = Clock::now();
    w.*slot = std::make_unique<Anchor>(w.dir + "/" + file, w.corpus);
    w.*buildMs = Ms(t0, Clock::now());
  }
  const MixData& d = w.mixes[mix];
  std::vector<double> ours, own, theirs, ratios;
  uint64_t hits = 0, wanted = 0;
  const size_t n = std::min(static_cast<size_t>(bench::Size(20, 300)), d.queries.size());
  for (size_t i = 0; i < n; ++i) {
    const std::u16string& q = d.queries[i];
    const auto a = Clock::now();
    benchmark::DoNotOptimize(QueryOurs(w, q));
    const auto b = Clock::now();
    const std::vector<uint32_t> top = (w.*slot)->Top(q, 200);
    const auto bb = Clock::now();
    const Ranked r = Rerank(w.corpus, w.corpus.libs, q, top, kRecallK);
    const auto c = Clock::now();
    ours.push_back(Ms(a, b));
    own.push_back(Ms(b, bb));
    theirs.push_back(Ms(b, c));
    ratios.push_back(theirs.back() / std::max(ours.back(), 1e-6));
    if (i < d.brute.size()) Recall(r, d.brute[i], &hits, &wanted);
  }
  const Figures o = Percentiles(ours), t = Percentiles(theirs), r = Percentiles(ratios);
  const Figures x = Percentiles(own);
  state.SetIterationTime(t.sum / 1000.0);
  state.counters["build_ms"] = w.*buildMs;
  state.counters["p50_ms"] = t.p50;
  state.counters["p95_ms"] = t.p95;
  state.counters["ours_p50_ms"] = o.p50;
  state.counters["ours_mean_ms"] = o.mean;
  state.counters["recall"] = wanted ? double(hits) / wanted : 1.0;
  state.counters["ratio_p50"] = t.p50 / std::max(o.p50, 1e-6);
  state.counters["ratio_mean"] = t.sum / std::max(o.sum, 1e-6);
  state.counters["ratio_pairs_p50"] = r.p50;
  // The anchor's own part, its top 200 without the re-rank by the rate.
  state.counters["own_p50_ms"] = x.p50;
  state.counters["ratio_own_p50"] = x.p50 / std::max(o.p50, 1e-6);
  state.counters["ratio_own_mean"] = x.sum / std::max(o.sum, 1e-6);
}

void BM_Fts5(benchmark::State& state, int size, int mix) {
  for (auto _ : state) RunAnchor(state, size, mix, &World::fts, &World::ftsBuildMs, "fts5.db");
}

void BM_Xapian(benchmark::State& state, int size, int mix) {
  for (auto _ : state) RunAnchor(state, size, mix, &World::xapian, &World::xapianBuildMs, "xapian");
}

// One user edit as the agent makes it: the pair's texts dropped and indexed
// again, changed.
class Editor {
 public:
  explicit Editor(World& w) : w_(w), rng_(99) {}
  void Change() {
    const size_t p = rng_() % (w_.corpus.sides.size() / 2);
    const Side& a = w_.corpus.sides[2 * p];
    const Side& b = w_.corpus.sides[2 * p + 1];
    const std::u16string lib = U16(std::to_string(a.lib)), entry = U16(std::to_string(a.entry));
    const std::u16string mark = U16(" rev " + std::to_string(++n_));
    DeleteSentIndex(w_.indexer, lib.c_str(), entry.c_str());
    IndexSent(w_.indexer, 0, (a.text + mark).c_str(), lib.c_str(), entry.c_str());
    IndexSent(w_.indexer, 0, (b.text + mark).c_str(), lib.c_str(), entry.c_str());
  }
  long changes() const { return n_; }

 private:
  World& w_;
  std::mt19937 rng_;
  long n_ = 0;
};

// Brings the journal to a little below the size at which a flush rewrites
// the snapshot, max(4 MiB, snapshot / 8), in batches of changes with one
// flush each. Records grow with the change number, so each batch covers only
// nine tenths of the gap left at the last batch's bytes per change.
void PreloadJournal(World& w, Editor* ed, uint64_t limit, long margin) {
  uint64_t perChange = 0;
  for (int round = 0; round < 100; ++round) {
    const uint64_t j = Stat(w.Path(".sbj")).size;
    long batch = 1000;
    if (perChange > 0) {
      const uint64_t stop = limit > margin * perChange ? limit - margin * perChange : 0;
      if (j + 2 * perChange >= stop) return;
      batch = static_cast<long>(std::min<uint64_t>(20000, (stop - j) * 9 / 10 / perChange));
      batch = std::max(batch, 1L);
    }
    for (long i = 0; i < batch; ++i) ed->Change();
    IndexFlush(w.indexer);
    const uint64_t now = Stat(w.Path(".sbj")).size;
    if (now > j) perChange = std::max<uint64_t>(1, (now - j) / static_cast<uint64_t>(batch));
  }
}

void BM_Flush(benchmark::State& state, int size) {
  for (auto _ : state) {
    World& w = W(size);
    Editor ed(w);
    const uint64_t limit = std::max<uint64_t>(4u << 20, Stat(w.Path(".sbs")).size / 8);
    const long margin = bench::Size(50, 300), tail = bench::Size(50, 500);
    PreloadJournal(w, &ed, limit, margin);
    const long preload = ed.changes();
    ResetPeakRss();
    const uint64_t journalIno = Stat(w.Path(".sbj")).ino;
    uint64_t snapIno = Stat(w.Path(".sbs")).ino;
    std::vector<double> flushes;
    int rewrites = 0;
    long after = -1;
    double doneS = -1, installMs = -1, maxAfter = 0;
    const auto t0 = Clock::now();
    while (flushes.size() < 300000 && Ms(t0, Clock::now()) < 15 * 60e3) {
      ed.Change();
      const auto a = Clock::now();
      IndexFlush(w.indexer);
      flushes.push_back(Ms(a, Clock::now()));
      if (flushes.back() > 50) {
        // Where the rewrite was: how much of the new snapshot it had written.
        std::fprintf(stderr, "flush of %.1f ms at %.2f s, %.0f MB of the new snapshot written\n",
                     flushes.back(), Ms(t0, a) / 1000.0, Stat(w.Path(".sbs.tmp")).size / 1e6);
      }
      const FileStat s = Stat(w.Path(".sbs"));
      if (s.ino != snapIno) {
        ++rewrites;
        snapIno = s.ino;
      }
      // The journal is replaced once the new snapshot is in place.
      if (after < 0 && Stat(w.Path(".sbj")).ino != journalIno) {
        after = 0;
        doneS = Ms(t0, Clock::now()) / 1000.0;
        installMs = flushes.back();
      }
      if (after > 0) maxAfter = std::max(maxAfter, flushes.back());
      if (after >= 0 && ++after > tail) break;
    }
    const Figures f = Percentiles(flushes);
    state.SetIterationTime(f.sum / 1000.0);
    state.counters["limit_MB"] = limit / 1e6;
    state.counters["preload_changes"] = double(preload);
    state.counters["changes"] = double(flushes.size());
    state.counters["rewrites"] = rewrites;
    state.counters["rewrite_done_s"] = doneS;
    state.counters["flush_p50_ms"] = f.p50;
    state.counters["flush_p95_ms"] = f.p95;
    state.counters["flush_p99_ms"] = f.p99;
    state.counters["flush_max_ms"] = f.max;
    state.counters["flush_install_ms"] = installMs;  // the one that put the new journal in place
    state.counters["flush_max_after_install_ms"] = maxAfter;  // while the old files are freed
    state.counters["peak_MB"] = static_cast<double>(PeakRssBytes()) / 1e6;
    state.counters["flushes_over_50ms"] =
        double(std::count_if(flushes.begin(), flushes.end(), [](double x) { return x > 50; }));
  }
}

// Registered size by size, so that each size's index is built once.
const bool g_registered = [] {
  for (int s = 0; s < 3; ++s) {
    const std::string n = kSizes[s].name;
    auto set = [](benchmark::internal::Benchmark* b) {
      b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    set(benchmark::RegisterBenchmark(("BM_Build/" + n).c_str(),
                                     [s](benchmark::State& st) { BM_Build(st, s); }));
    for (int m = 0; m < 3; ++m) {
      const std::string tag = "/" + n + "/" + MixName(kMixes[m]);
      set(benchmark::RegisterBenchmark(("BM_Sembrit" + tag).c_str(),
                                       [s, m](benchmark::State& st) { BM_Sembrit(st, s, m); }));
    }
    for (int m = 0; kSizes[s].anchors && m < 3; ++m) {
      const std::string tag = "/" + n + "/" + MixName(kMixes[m]);
      set(benchmark::RegisterBenchmark(("BM_Fts5" + tag).c_str(),
                                       [s, m](benchmark::State& st) { BM_Fts5(st, s, m); }));
      set(benchmark::RegisterBenchmark(("BM_Xapian" + tag).c_str(),
                                       [s, m](benchmark::State& st) { BM_Xapian(st, s, m); }));
    }
    set(benchmark::RegisterBenchmark(("BM_Flush/" + n).c_str(),
                                     [s](benchmark::State& st) { BM_Flush(st, s); }));
  }
  return true;
}();

}  // namespace
}  // namespace bench_sembrit
