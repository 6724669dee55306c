// SingleMatch over RPC against its anchor: an ice_ping round trip plus the
// same match called in process.
//
// One servant, signed in against the loopback fake platform, holds a term
// library of 100 000 pairs (English words and two-word phrases from
// wamerican-huge against words of wngerman) and a sentence library of
// 500 000 pairs of 10 to 200 words (log-uniform lengths; words Zipf-drawn
// from the first 50 000 list entries, one in twenty from the term
// range). Its own indexer thread indexes both, as the agent does. The
// remote match address is a loopback port where nothing listens, so the
// remote half of SingleMatch answers empty at once: the match is local.
//
// Queries: 10 to 200 words, each a library sentence with about a fifth of
// its words replaced, asking for both libraries, pattern 3, minimum rate 50.
// Every round runs each query three ways: ice_ping, the servant's
// SingleMatch in process, SingleMatch through a client communicator over
// TCP, in an order that changes from query to query (all six in turn), so
// that no way always finds the caches warmed by another. anchor = ping +
// in-process time of the same query; the counters give p50 and p95 of each
// and ratio = RPC / anchor at p50 and p95, and the RPC figures of the
// queries of at most 30 words alone.
//
// The reference: before the rounds, each query's reply with the sentence
// index asked for the minimum 0, as the servant asked it before it passed
// the request's minimum. Every reply of the rounds, in process and over
// RPC, must be that reply byte for byte (the same hits, in the same order);
// the benchmark fails otherwise. Its digest is printed, so that builds can
// be compared, and its in-process times are the fixed_ counters (one pass,
// the first over the queries).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <Ice/Ice.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "corvasse/textrules/utf_convert.h"
#include "sembrit.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/match_candidates.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "testing/fake_platform.h"
#include "testing/loopback_port.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"
#include "word_lists.h"

namespace {

using bench::Ms;
using bench::Percentile;

using Clock = std::chrono::steady_clock;
using QVCLI_AGENT::QVTessarinI;
using ts_testing::ScriptedReply;

constexpr char kUser[] = "bench-user";
constexpr int kSrcLang = 2;
constexpr int kTarLang = 1;
constexpr int kMinRate = 50;
constexpr int kCommonWords = 50000;
constexpr int kBatch = 5000;
// Queries of at most this many words are also reported on their own.
constexpr int kShortWords = 30;

// Texts of the libraries and the queries, from the Debian word lists.
class Texts {
 public:
  Texts() : english_(dorvane_bench::Words(0, 0).words), german_(dorvane_bench::Words(1, 0).words) {
    if (english_.size() < kCommonWords + 10 || german_.size() < kCommonWords + 10) {
      std::fprintf(stderr, "bench_match needs wamerican-huge and wngerman\n");
      std::exit(1);
    }
  }

  // Term i: an English word of the term range, every fifth one followed by
  // a second word, against a German word.
  std::pair<std::string, std::string> Term(long i) const {
    std::string source = TermWord(i);
    if (i % 5 == 0) source += " " + english_[(i * 7919) % kCommonWords];
    return {source, german_[(kCommonWords + i) % german_.size()]};
  }

  std::pair<std::string, std::string> Sentence(std::mt19937& rng, long terms) {
    const int words = Length(rng);
    std::string source, target;
    for (int w = 0; w < words; ++w) {
      source += (w ? " " : "") + SentenceWord(rng, terms);
      target += (w ? " " : "") + german_[Zipf(rng)];
    }
    return {source, target};
  }

  // A sentence with about a fifth of its words replaced.
  std::string Edit(std::mt19937& rng, const std::string& sentence, long terms) {
    std::string out;
    size_t begin = 0;
    while (begin <= sentence.size()) {
      size_t end = sentence.find(' ', begin);
      if (end == std::string::npos) end = sentence.size();
      const std::string word = sentence.substr(begin, end - begin);
      out += (out.empty() ? "" : " ") + (rng() % 5 == 0 ? SentenceWord(rng, terms) : word);
      begin = end + 1;
    }
    return out;
  }

 private:
  std::string TermWord(long i) const { return english_[(kCommonWords + i) % english_.size()]; }

  std::string SentenceWord(std::mt19937& rng, long terms) {
    if (rng() % 20 == 0) return TermWord(static_cast<long>(rng() % terms));
    return english_[Zipf(rng)];
  }

  // 10 to 200 words, log-uniform.
  int Length(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(std::log(10.0), std::log(201.0));
    return std::min(200, static_cast<int>(std::exp(u(rng))));
  }

  size_t Zipf(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    // Rank r with probability about 1/r over kCommonWords ranks.
    return std::min<size_t>(kCommonWords - 1,
                            static_cast<size_t>(std::exp(u(rng) * std::log(kCommonWords))) - 1);
  }

  const std::vector<std::string>& english_;
  const std::vector<std::string>& german_;
};

// A signed-in servant with its two libraries filled and indexed, served on
// loopback, and a client of its own.
class World {
 public:
  World() : terms_(bench::Size(2000, 100000)), sentences_(bench::Size(5000, 500000)) {
    ::setenv("TS_PROTECT_KEY_DIR", work_.Sub("keys").c_str(), 1);
    SetWorkPath(work_.path());
    ::mkdir(work_.Sub("conf").c_str(), 0700);
    SetLogLevel(2);
    HttpGlobalInit();
    StartServant();
    Fill();
    Serve();
  }

  ~World() {
    client_->destroy();
    server_->destroy();
    servant_.reset();
    CConnectionPool::CloseAllConn();
    HttpGlobalCleanup();
    SetWorkPath("");
  }

  int Match(const std::string& text, std::string& json, bool rpc) {
    if (rpc)
      return prx_->SingleMatch(kUser, ids_, sent_ids_, kSrcLang, kTarLang, kMinRate, 3, text, json);
    return servant_->SingleMatch(kUser, ids_, sent_ids_, kSrcLang, kTarLang, kMinRate, 3, text,
                                 json, Ice::Current());
  }
  void Ping() { prx_->ice_ping(); }

  // The reference replies: the sentence index asked for the minimum 0.
  void UseFixedIndexMinimum(bool fixed) { servant_->UseFixedIndexMinimum(fixed); }

  // The sentence index's part of a match alone: a matcher made, asked as
  // the servant asks it and dropped. The number of items, and whether the
  // reply may have left some out (the servant then asks again with 0).
  int IndexSearch(const std::string& text, int min_rate, bool* full = nullptr) {
    std::string folded = QVTessarinI::TrimText(text);
    QVTessarinI::LowerCaseText(folded);
    const std::u16string folder = tessarin::Utf8ToUtf16(SentIndexFolder());
    const std::u16string query = tessarin::Utf8ToUtf16(folded);
    std::vector<char16_t> reply(2048);
    const SembritHandle matcher = CreateMatcher(folder.c_str(), u"01");
    const int n = MatchSent(matcher, min_rate, sent_ids_.c_str(), query.c_str(), u"", reply.data(),
                            static_cast<int>(reply.size()), 1);
    DestoryMatcher(matcher);
    if (full) *full = tessarin::SentReplyMayBeCut(reply.data(), reply.size());
    return n;
  }
  const std::vector<std::string>& queries() const { return queries_; }

 private:
  void StartServant() {
    fake_.SetReply("UserCenter", "login",
                   ScriptedReply::Json(
                       std::string(R"({"result":true,"errno":0,"msg":"ok","data":{"zelkid":")") +
                       kUser + R"(","nickname":"N","token":"t"}})"));
    fake_.SetFallback(ScriptedReply::Json(R"({"result":false,"errno":1,"msg":"no"})"));
    tessarin::ServantSettings settings;
    settings.qv_url = fake_.ApiBase();
    settings.sync_url = fake_.Url() + "/cloud/";
    settings.remote_match_url =
        "http://127.0.0.1:" + std::to_string(ts_testing::ClosedLoopbackPort()) +
        "/procer/matchtext";
    settings.timing_sync_on = 0;
    settings.log_level = 2;
    servant_ = std::make_shared<QVTessarinI>(settings);
    servant_->SetSleeper([](std::chrono::milliseconds) {});
    servant_->Init();
    std::string id, text;
    if (servant_->Login("name", "pw", id, text, Ice::Current()) != 0) {
      std::fprintf(stderr, "bench_match: sign-in failed\n");
      std::exit(1);
    }
  }

  int AddLibrary(const char* name, int type) {
    LibraryRecord r;
    r.LibraryName = name;
    r.LibraryType = type;
    r.SrcLangID = kSrcLang;
    r.TarLangID = kTarLang;
    if (CModelLibrary::Instance()->AddLibrary(r, false, false) != 1) std::abort();
    return r.LocalID;
  }

  void Fill() {
    const int term_lib = AddLibrary("bench terms", 1);
    const int sent_lib = AddLibrary("bench sentences", 2);
    ids_ = std::to_string(term_lib);
    sent_ids_ = std::to_string(sent_lib);
    CModelCorpus corpus;
    std::vector<CorpusRecord> batch;
    auto flush = [&](bool sentences) {
      if (batch.empty()) return;
      const int rc =
          sentences ? corpus.BatchAddSentCorpus(batch) : corpus.BatchAddTermCorpus(batch);
      if (rc < 0) std::abort();
      batch.clear();
    };
    auto add = [&](int lib, std::pair<std::string, std::string> texts, bool sentences) {
      CorpusRecord r;
      r.LibraryLocalID = lib;
      r.Source = std::move(texts.first);
      r.Target = std::move(texts.second);
      r.CreatorID = r.LastModifyUserID = kUser;
      batch.push_back(std::move(r));
      if (batch.size() == kBatch) flush(sentences);
    };
    for (long i = 0; i < terms_; ++i) add(term_lib, texts_.Term(i), false);
    flush(false);
    std::mt19937 rng(7);
    std::vector<std::string> sample;
    const long every = std::max(1L, sentences_ / bench::Size(30, 300));
    for (long i = 0; i < sentences_; ++i) {
      auto sentence = texts_.Sentence(rng, terms_);
      if (i % every == 0) sample.push_back(sentence.first);
      add(sent_lib, std::move(sentence), true);
    }
    flush(true);
    for (const std::string& s : sample) queries_.push_back(texts_.Edit(rng, s, terms_));
    Index(term_lib, 1);
    Index(sent_lib, 2);
    FixTimes();
    Settle();
  }

  // After a bulk import the sentence index rewrites its snapshot a few
  // times in the background until its journal is short; the writer's
  // searches carry the rewrites on while it has nothing to flush. Measured
  // is the settled index, as a translator meets it a minute after an
  // import: searches run until the journal is below the size that asks for
  // a rewrite, max(4 MiB, snapshot / 8).
  void Settle() {
    const std::string base = SentIndexFolder() + "/01";
    auto size = [](const std::string& path) {
      struct stat st;
      return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
    };
    const auto start = Clock::now();
    long searches = 0;
    while (size(base + ".sbj") > std::max(4LL << 20, size(base + ".sbs") / 8)) {
      if (Clock::now() - start > std::chrono::minutes(10)) std::abort();
      if (IndexSearch(queries_.front(), kMinRate) < 0) std::abort();
      ++searches;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "sentence index settled after %.0f ms (%ld searches)\n",
                 Ms(Clock::now() - start), searches);
  }

  static std::string SentIndexFolder() {
    return GetWorkPath() + "/" + tessarin::MakeUserKey(std::string(kUser) + "QVTessarin") +
           "/sent_indexes";
  }

  // The batch adds stamp the entries with the current second, which orders
  // hits of equal rate and level: times of their own make every run's
  // replies the same. Set once the entries are indexed, since the indexer
  // takes what changed after its last pass by these times.
  static void FixTimes() {
    for (auto kind : {tessarin::CorpusKind::kTerm, tessarin::CorpusKind::kSent}) {
      const int rc = tessarin::WithCorpusConn(kind, [](CppSQLite3DB* db) {
        return db->Execute(
            "update SyncData set CreateTime = 1700000000 + LocalID, LastModifyTime = 0, "
            "LocalModifyTime = 0;");
      });
      if (rc < 0) std::abort();
    }
  }

  // Hands the library to the servant's indexer and waits for its pass.
  void Index(int lib, int type) {
    const auto start = Clock::now();
    servant_->Environment().PostIndexWork(LibIndexParam{lib, type});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (!CModelLibrary::Instance()->IsIndexFinished(lib)) {
      if (Clock::now() - start > std::chrono::minutes(60)) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The last batch's flush ends after the index time is stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fprintf(stderr, "indexed library %d in %.0f ms\n", lib, Ms(Clock::now() - start));
  }

  void Serve() {
    Ice::InitializationData server;
    server.properties = Ice::createProperties();
    server.properties->setProperty("Ice.ThreadPool.Server.Size", "1");
    server_ = Ice::initialize(server);
    auto adapter = server_->createObjectAdapterWithEndpoints("Tessarin", "tcp -h 127.0.0.1 -p 0");
    adapter->add(servant_, Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    auto info =
        std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(adapter->getEndpoints().front()->getInfo());
    // A communicator of its own, so that every call crosses the socket.
    client_ = Ice::initialize();
    prx_ = Ice::checkedCast<QVCLIAGENT::QVTessarinPrx>(client_->stringToProxy(
        "qvAgent:tcp -h 127.0.0.1 -p " + std::to_string(info->port) + " -t 60000"));
  }

  ts_testing::TempDir work_;
  ts_testing::ShmScope shm_{"bm"};
  ts_testing::FakePlatform fake_;
  Texts texts_;
  const long terms_;
  const long sentences_;
  std::shared_ptr<QVTessarinI> servant_;
  Ice::CommunicatorPtr server_, client_;
  std::shared_ptr<QVCLIAGENT::QVTessarinPrx> prx_;
  std::string ids_, sent_ids_;
  std::vector<std::string> queries_;
};

// FNV-1a over the replies, each followed by a NUL.
uint64_t Digest(const std::vector<std::string>& replies) {
  uint64_t h = 14695981039346656037ull;
  for (const std::string& r : replies) {
    for (unsigned char c : r) h = (h ^ c) * 1099511628211ull;
    h *= 1099511628211ull;
  }
  return h;
}

// The hit items of a reply: its objects besides the envelope and "data".
long Hits(const std::string& json) { return std::count(json.begin(), json.end(), '{') - 2; }

// Each query's reply with the fixed minimum 0, and its time in process.
std::vector<std::string> ReferenceReplies(World& world, std::vector<double>& ms) {
  world.UseFixedIndexMinimum(true);
  std::vector<std::string> replies;
  for (const std::string& query : world.queries()) {
    replies.emplace_back();
    const auto t0 = Clock::now();
    if (world.Match(query, replies.back(), false) != 0) std::abort();
    ms.push_back(Ms(Clock::now() - t0));
  }
  world.UseFixedIndexMinimum(false);
  long hits = 0;
  for (const std::string& r : replies) hits += Hits(r);
  std::fprintf(stderr, "reference: %zu replies, %ld hits, digest %016llx\n", replies.size(), hits,
               static_cast<unsigned long long>(Digest(replies)));
  return replies;
}

// The ways a query is run, in the six orders; query q of round r takes
// order (q + r) mod 6.
enum Way { kPing, kInProcess, kRpc };
constexpr std::array<std::array<Way, 3>, 6> kOrders{{{kPing, kInProcess, kRpc},
                                                     {kInProcess, kRpc, kPing},
                                                     {kRpc, kPing, kInProcess},
                                                     {kPing, kRpc, kInProcess},
                                                     {kRpc, kInProcess, kPing},
                                                     {kInProcess, kPing, kRpc}}};

// A reply that is not the reference's; the first few are printed.
bool SameAsReference(size_t query, const char* way, const std::string& got,
                     const std::string& want, long* mismatches) {
  if (got == want) return true;
  if (++*mismatches <= 5)
    std::fprintf(stderr, "query %zu, %s: %ld hits, the reference %ld%s\n", query, way, Hits(got),
                 Hits(want), Hits(got) == Hits(want) ? ", other content" : "");
  return false;
}

void BM_SingleMatch(benchmark::State& state) {
  std::vector<double> ping, in_process, rpc, anchor, index, index_min, rpc_short, fixed;
  double hits = 0, full_at_min = 0;
  long mismatches = 0;
  {
    // Made and dropped here, not left to the end of the process, so that
    // its folder of several gigabytes goes with it.
    World world;
    const std::vector<std::string> reference = ReferenceReplies(world, fixed);
    std::string json[2];
    size_t rounds = 0;
    for (auto _ : state) {
      double round = 0;
      for (size_t q = 0; q < world.queries().size(); ++q) {
        const std::string& query = world.queries()[q];
        double ms[3];
        for (Way way : kOrders[(q + rounds) % kOrders.size()]) {
          const auto t0 = Clock::now();
          if (way == kPing) {
            world.Ping();
          } else if (world.Match(query, json[way == kRpc], way == kRpc) != 0) {
            std::abort();
          }
          ms[way] = Ms(Clock::now() - t0);
        }
        SameAsReference(q, "in process", json[0], reference[q], &mismatches);
        SameAsReference(q, "over RPC", json[1], reference[q], &mismatches);
        auto t0 = Clock::now();
        if (world.IndexSearch(query, 0) < 0) std::abort();
        auto t1 = Clock::now();
        bool full = false;
        if (world.IndexSearch(query, kMinRate, &full) < 0) std::abort();
        auto t2 = Clock::now();
        full_at_min += full;
        index.push_back(Ms(t1 - t0));
        index_min.push_back(Ms(t2 - t1));
        ping.push_back(ms[kPing]);
        in_process.push_back(ms[kInProcess]);
        rpc.push_back(ms[kRpc]);
        anchor.push_back(ping.back() + in_process.back());
        const bool short_query = std::count(query.begin(), query.end(), ' ') < kShortWords;
        if (short_query) rpc_short.push_back(rpc.back());
        hits += Hits(json[1]);
        round += ms[kPing] + ms[kInProcess] + ms[kRpc];
      }
      state.SetIterationTime(round / 1000);
      ++rounds;
    }
  }
  if (mismatches > 0) {
    std::fprintf(stderr, "bench_match: %ld replies differ from the reference\n", mismatches);
    std::exit(1);
  }
  const double p50 = Percentile(rpc, 0.5), p95 = Percentile(rpc, 0.95);
  const double a50 = Percentile(anchor, 0.5), a95 = Percentile(anchor, 0.95);
  state.counters["queries"] = static_cast<double>(rpc.size());
  state.counters["hits_per_query"] = rpc.empty() ? 0 : hits / rpc.size();
  state.counters["ping_p50_ms"] = Percentile(ping, 0.5);
  state.counters["inproc_p50_ms"] = Percentile(in_process, 0.5);
  state.counters["inproc_p95_ms"] = Percentile(in_process, 0.95);
  state.counters["rpc_p50_ms"] = p50;
  state.counters["rpc_p95_ms"] = p95;
  state.counters["anchor_p50_ms"] = a50;
  state.counters["anchor_p95_ms"] = a95;
  state.counters["ratio_p50"] = a50 > 0 ? p50 / a50 : 0;
  state.counters["ratio_p95"] = a95 > 0 ? p95 / a95 : 0;
  state.counters["short_queries"] = static_cast<double>(rpc_short.size());
  state.counters["rpc_short_p50_ms"] = Percentile(rpc_short, 0.5);
  state.counters["rpc_short_p95_ms"] = Percentile(rpc_short, 0.95);
  state.counters["index_p50_ms"] = Percentile(index, 0.5);
  state.counters["index_p95_ms"] = Percentile(index, 0.95);
  state.counters["index_min_p50_ms"] = Percentile(index_min, 0.5);
  state.counters["index_min_p95_ms"] = Percentile(index_min, 0.95);
  state.counters["full_at_min"] = full_at_min;
  state.counters["fixed_p50_ms"] = Percentile(fixed, 0.5);
  state.counters["fixed_p95_ms"] = Percentile(fixed, 0.95);
}
BENCHMARK(BM_SingleMatch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
