// The indexer's library pass against feeding the same texts straight to
// Dorvane and Sembrit, and how long a servant-side lookup waits for the
// index mutex while a pass runs.
//
// The entries sit in real entry databases (term pairs from wamerican-huge
// and wngerman, synthetic sentence pairs from the same words). Our side is
// one LibIndexParam served by a CIndexer thread: pages read from SQLite,
// adaptive batches under the index mutex, a flush per batch. The anchor
// takes the same texts from memory, folds them the same way and adds them
// in one go with one flush at the end. Each iteration runs both on fresh
// index folders, in alternating order; ratio = ours / anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "testing/temp_dir.h"
#include "word_lists.h"

namespace {

using bench::Ms;

using Clock = std::chrono::steady_clock;

// The library model, telling when a pass has ended.
class PassSignal : public CModelLibrary {
 public:
  int EndGetNotIndexedCorpus(int local_id, int64_t index_time) override {
    int rc = CModelLibrary::EndGetNotIndexedCorpus(local_id, index_time);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    cv_.notify_all();
    return rc;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = false;
  }
  void WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
};

// A user's entry databases with one term and one sentence library of n
// entries each, three entries to a second as a batch add spreads them.
class Corpus {
 public:
  explicit Corpus(long n) : n_(n) {
    CConnectionPool::InitialIn(dir_, "42QVTessarin", 2);
    term_lib_ = AddLibrary("terms", 1);
    sent_lib_ = AddLibrary("sentences", 2);
    const auto& en = dorvane_bench::Words(0, 0).words;
    const auto& de = dorvane_bench::Words(1, 0).words;
    if (en.size() < static_cast<size_t>(n) || de.size() < static_cast<size_t>(n)) std::abort();
    std::vector<std::pair<std::string, std::string>> terms;
    for (long i = 0; i < n; ++i) terms.emplace_back(en[i], de[i]);
    Fill(tessarin::CorpusKind::kTerm, term_lib_, terms, term_records_);
    Fill(tessarin::CorpusKind::kSent, sent_lib_, dorvane_bench::SentencePairs(n, 12345), sent_records_);
  }
  ~Corpus() { CConnectionPool::CloseAllConn(); }

  PassSignal& model() { return model_; }
  const std::string& dir() const { return dir_; }
  int library(bool term) const { return term ? term_lib_ : sent_lib_; }
  const std::vector<CorpusRecord>& records(bool term) const {
    return term ? term_records_ : sent_records_;
  }
  long size() const { return n_; }

 private:
  int AddLibrary(const std::string& name, int type) {
    LibraryRecord r;
    r.LibraryName = name;
    r.LibraryType = type;
    if (model_.AddLibrary(r, false, false) != 1) std::abort();
    return r.LocalID;
  }

  void Fill(tessarin::CorpusKind kind, int library, const std::vector<std::pair<std::string, std::string>>& texts,
            std::vector<CorpusRecord>& kept) {
    CModelCorpus corpus(&model_);
    tessarin::WithCorpusConn(kind, [&](CppSQLite3DB* db) {
      db->Execute("begin EXCLUSIVE transaction;");
      for (size_t i = 0; i < texts.size(); ++i) {
        CorpusRecord r;
        r.LibraryLocalID = library;
        r.Source = texts[i].first;
        r.Target = texts[i].second;
        r.CreatorID = "10086";
        r.SyncStatus = 1;
        r.Status = 1;
        r.LocalModifyTime = 1700000000 + static_cast<int64_t>(i / 3);
        if (corpus.CreateCorpus(db, r) != 1) std::abort();
        r.LocalID = static_cast<int32_t>(db->LastRowId());
        kept.push_back(r);
      }
      db->Execute("commit transaction;");
      return 0;
    });
  }

  long n_;
  const ts_testing::TempDir temp_;
  const std::string dir_ = temp_.path();
  PassSignal model_;
  int term_lib_ = 0, sent_lib_ = 0;
  std::vector<CorpusRecord> term_records_, sent_records_;
};

Corpus& TheCorpus() {
  static Corpus corpus(bench::Size(2000, 100000));
  return corpus;
}

// Fresh index folders for one run, removed afterwards.
class Indexes {
 public:
  explicit Indexes(const std::string& base) {
    static int serial = 0;
    dir_ = base + "/run" + std::to_string(++serial);
    std::filesystem::create_directories(dir_ + "/sent_indexes");
    datrie_ = datrie_dict_create(1 << 30, (dir_ + "/term_indexes").c_str());
    if (!datrie_ || datrie_dict_load(datrie_) != 0) std::abort();
    sent_ = CreateIndexer(tessarin::Utf8ToUtf16(dir_ + "/sent_indexes").c_str(), u"01");
    if (!sent_) std::abort();
  }
  ~Indexes() {
    DestoryIndexer(sent_);
    datrie_dict_delete(datrie_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  DatrieHandle datrie() const { return datrie_; }
  SembritHandle sent() const { return sent_; }
  std::u16string sent_dir() const { return tessarin::Utf8ToUtf16(dir_ + "/sent_indexes"); }

 private:
  std::string dir_;
  DatrieHandle datrie_ = nullptr;
  SembritHandle sent_ = 0;
};

// The two indexes with their mutexes, as the user environment lends them
// to the indexer.
struct Mutexes {
  tessarin::TermIndex term;
  tessarin::SentIndex sent;
  std::mutex& of(bool term_kind) { return term_kind ? term.mutex : sent.mutex; }
};

// One pass through a CIndexer thread; its milliseconds.
double IndexerPass(Corpus& c, bool term, const Indexes& ix, Mutexes& mutexes) {
  PassSignal& model = c.model();
  if (model.ModifyLibraryIndexTime(c.library(term), 0) != 1) std::abort();
  model.Reset();
  CValueQueue queue;
  mutexes.term.handle = ix.datrie();
  mutexes.sent.handle = ix.sent();
  QVCLI_AGENT::CIndexer indexer(mutexes.term, mutexes.sent, queue);
  indexer.SetLibraryModel(&model);
  std::fflush(stdout);
  indexer.Start();
  const auto start = Clock::now();
  indexer.PushMsg(LibIndexParam{c.library(term), term ? 1 : 2});
  model.WaitForEnd();
  const double ms = Ms(Clock::now() - start);
  indexer.WaitToQuit();
  return ms;
}

// The same texts straight into the libraries, folded as the indexer folds.
double DirectFeed(const Corpus& c, bool term, const Indexes& ix) {
  const auto start = Clock::now();
  for (const CorpusRecord& r : c.records(term)) {
    if (term) {
      const std::string ext = std::to_string(r.LibraryLocalID) + "_" + std::to_string(r.LocalID);
      for (const std::string* t : {&r.Source, &r.Target}) {
        std::string key = *t;
        tessarin::LowerCaseText(key);
        datrie_dict_add(ix.datrie(), key.c_str(), ext.c_str(), static_cast<int>(ext.size()));
      }
    } else {
      const std::u16string lib = tessarin::Utf8ToUtf16(std::to_string(r.LibraryLocalID));
      const std::u16string local = tessarin::Utf8ToUtf16(std::to_string(r.LocalID));
      for (const std::string* t : {&r.Source, &r.Target})
        IndexSent(ix.sent(), 0, tessarin::FoldedUtf16(*t).c_str(), lib.c_str(), local.c_str());
    }
  }
  if (term ? datrie_dict_flush(ix.datrie()) : IndexFlush(ix.sent())) std::abort();
  return Ms(Clock::now() - start);
}

// The pass's reading alone: every page of the library at the largest batch
// size, nothing indexed.
double PagingAlone(Corpus& c, bool term) {
  PassSignal& model = c.model();
  if (model.ModifyLibraryIndexTime(c.library(term), 0) != 1) std::abort();
  const auto start = Clock::now();
  if (model.StartGetNotIndexedCorpus(c.library(term), true) != 1) std::abort();
  std::vector<CorpusRecord> records;
  while (model.GetNotIndexedCorpus(c.library(term), records, QVCLI_AGENT::CIndexer::kMaxBatchSize) > 0)
    records.clear();
  return Ms(Clock::now() - start);
}

void BM_LibraryPass(benchmark::State& state) {
  SetLogLevel(2);
  const bool term = state.range(0) == 1;
  Corpus& c = TheCorpus();
  Mutexes mutexes;
  double ours = 0, anchor = 0, paging = 0;
  int runs = 0;
  for (auto _ : state) {
    const bool ours_first = runs % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      Indexes ix(c.dir());
      if ((side == 0) == ours_first)
        ours += IndexerPass(c, term, ix, mutexes);
      else
        anchor += DirectFeed(c, term, ix);
    }
    paging += PagingAlone(c, term);
    ++runs;
  }
  state.SetLabel(term ? "terms" : "sentences");
  state.counters["paging_ms"] = paging / runs;
  state.counters["entries"] = static_cast<double>(c.size());
  state.counters["ours_ms"] = ours / runs;
  state.counters["anchor_ms"] = anchor / runs;
  state.counters["ratio"] = ours / anchor;
}
BENCHMARK(BM_LibraryPass)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// A lookup arrives every few milliseconds, takes the index mutex as the
// servant's does, searches and lets go; the wait for the mutex is timed.
void BM_LookupWait(benchmark::State& state) {
  SetLogLevel(2);
  const bool term = state.range(0) == 1;
  Corpus& c = TheCorpus();
  Mutexes mutexes;
  std::vector<double> waits;
  for (auto _ : state) {
    Indexes ix(c.dir());
    std::atomic<bool> done{false};
    std::thread prober([&] {
      const std::string query = c.records(term)[0].Source;
      std::vector<TermHit> hits(10);
      std::vector<char16_t> result(2048);
      const std::u16string q16 = tessarin::FoldedUtf16(query);
      const std::string lib = std::to_string(c.library(term));
      while (!done.load()) {
        const auto asked = Clock::now();
        {
          std::lock_guard<std::mutex> lock(mutexes.of(term));
          waits.push_back(Ms(Clock::now() - asked));
          if (term) {
            datrie_dict_get_terms(ix.datrie(), query.c_str(), lib.c_str(), hits.data(), 10);
          } else {
            // One query as the servant makes it: a matcher of its own.
            SembritHandle m = CreateMatcher(ix.sent_dir().c_str(), u"01");
            MatchSent(m, 0, lib.c_str(), q16.c_str(), u"", result.data(), 2048, 1);
            DestoryMatcher(m);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    IndexerPass(c, term, ix, mutexes);
    done.store(true);
    prober.join();
  }
  std::sort(waits.begin(), waits.end());
  auto at = [&](double q) { return bench::PercentileOfSorted(waits, q); };
  state.SetLabel(term ? "term mutex" : "sentence mutex");
  state.counters["lookups"] = static_cast<double>(waits.size());
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = waits.empty() ? 0.0 : waits.back();
}
BENCHMARK(BM_LookupWait)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
