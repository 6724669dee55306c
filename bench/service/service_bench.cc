// The servant's entry and library operations over Ice against the same
// model calls made in process, plus one ice_ping round trip.
//
// One process holds the agent's side (the servant on its own communicator,
// serving 127.0.0.1 with the agent's one dispatch thread, its user
// environment and workers, the loopback fake platform) and a C++ client on a
// second communicator. A term library and a sentence library of 100 000
// entries each are filled through BatchAddTerm and BatchAddSent and indexed
// by the indexer; the anchor's libraries hold the same entries, in the same
// databases, with copies of the servant's term dictionary and sentence index
// files, and both sides load their indexes from those files. 500 further
// libraries share one language pair.
//
// Each call is timed on its own, the three kinds in turn (the first two
// alternating in order):
//   rpc     AddTerm, AddSent or GetLibInfo through the client proxy;
//   model   what the operation does in process, on a thread of its own
//           (the hand-over to it included): for AddTerm the class
//           look-up, CModelCorpus::AddTermCorpus, the folding and the two
//           datrie_dict_add with a datrie_dict_flush (AddSent: AddSentCorpus,
//           two IndexSent and IndexFlush); for GetLibInfo the refresh of the
//           own and shared-in lists of both library types on two OpenMP
//           threads, CommitAddLibrary and GetLibraryByLang;
//   ping    ice_ping through the same proxy.
// Reported per call in microseconds: p50 and p95 of each, and
// ratio = rpc p95 / (model p95 + ping p95) (target: at most 2).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Ice/Ice.h>

#include "bench_main.h"
#include "bench_stats.h"
#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "testing/fake_platform.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"
#include "testing/token_test_support.h"
#include "word_lists.h"

namespace {

using bench::Percentile;

using Clock = std::chrono::steady_clock;
using QVCLI_AGENT::QVTessarinI;
using ts_testing::ScriptedReply;

constexpr char kUser[] = "bench-user";
constexpr int kBatch = 2000;
// The big libraries' pair, apart from the pair of the 500 listed ones.
constexpr int kBigSrc = 3, kBigTar = 4;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

template <typename Call>
double TimeUs(Call&& call) {
  const auto start = Clock::now();
  call();
  return Us(Clock::now() - start);
}

// Term pairs: English and German words of the Debian lists, by position.
std::pair<std::string, std::string> TermPair(long i) {
  const auto& en = dorvane_bench::Words(0, 0).words;
  const auto& de = dorvane_bench::Words(1, 0).words;
  return {en[static_cast<size_t>(i) % en.size()], de[static_cast<size_t>(i) % de.size()]};
}

// Sentence pairs of the shared generator, made once: those of the fill,
// then those that the benchmark adds.
const std::pair<std::string, std::string>& SentencePair(long i) {
  static const auto pairs = dorvane_bench::SentencePairs(bench::Size(300, 100000) + 4000, 20261226);
  return pairs[static_cast<size_t>(i)];
}

// One thread of its own that runs the anchor's calls one at a time, as the
// servant's calls run on the dispatch thread: the main thread's allocator
// arena makes the dictionary's flushes there a third slower.
class AnchorThread {
 public:
  AnchorThread() : thread_([this] { Serve(); }) {}
  ~AnchorThread() {
    Run([this] { quit_ = true; });
    thread_.join();
  }
  AnchorThread(const AnchorThread&) = delete;
  AnchorThread& operator=(const AnchorThread&) = delete;

  // Runs `job` on the thread and waits for it.
  void Run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !job_; });
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      changed_.wait(lock, [this] { return static_cast<bool>(job_); });
      job_();
      job_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool quit_ = false;
  std::thread thread_;
};

// The agent's side and the client, made once for the three benchmarks.
class Service {
 public:
  Service() : entries_(bench::Size(300, 100000)), libraries_(bench::Size(20, 500)) {
    if (dorvane_bench::Words(0, 0).words.size() < 200000 ||
        dorvane_bench::Words(1, 0).words.size() < 200000)
      std::abort();
    SetWorkPath(work_.path());
    ::mkdir(work_.Sub("conf").c_str(), 0700);
    if (!fake_.ok() || HttpGlobalInit() != 0) std::abort();
    fake_.SetFallback(ScriptedReply::Json(R"({"result":false,"errno":1,"msg":"no"})"));
    fake_.SetReply("UserCenter", "login",
                   ScriptedReply::Json(std::string(R"({"result":true,"errno":0,"msg":"ok",)") +
                                       R"("data":{"zelkid":")" + kUser +
                                       R"(","nickname":"B","token":"tok"}})"));
    fake_.SetReply("Lib", "get_lib_list",
                   ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"ok","data":[]})"));
    StartServant();
    Connect();
    FillLibraries();
    FillAnchor();
  }

  ~Service() {
    anchor_.Run([this] {
      datrie_dict_delete(anchor_dict_);
      DestoryIndexer(anchor_index_);
    });
    client_->destroy();
    server_->destroy();
    servant_.reset();
    CConnectionPool::CloseAllConn();
    HttpGlobalCleanup();
    SetWorkPath("");
  }

  QVCLIAGENT::QVTessarinPrxPtr& agent() { return agent_; }
  long entries() const { return entries_; }
  int term_lib() const { return term_lib_; }
  int sent_lib() const { return sent_lib_; }

  // Runs one anchor call on the anchor's thread.
  void OnAnchorThread(std::function<void()> job) { anchor_.Run(std::move(job)); }

  // The in-process side of one AddTerm or AddSent into the anchor library.
  void ModelAdd(bool sentence, const std::pair<std::string, std::string>& pair) {
    const int lib = sentence ? anchor_sent_lib_ : anchor_term_lib_;
    CModelLibrary::Instance()->GetLibraryClass(lib);
    CorpusRecord r;
    r.LibraryLocalID = lib;
    r.Source = pair.first;
    r.Target = pair.second;
    r.CreatorID = r.LastModifyUserID = kUser;
    CModelCorpus corpus;
    if ((sentence ? corpus.AddSentCorpus(r) : corpus.AddTermCorpus(r)) != 1) std::abort();
    std::string source = r.Source, target = r.Target;
    if (sentence) {
      std::u16string s16, t16;
      QVTessarinI::LowerCaseText(source, &s16);
      QVTessarinI::LowerCaseText(target, &t16);
      const std::u16string lib16 = tessarin::Utf8ToUtf16(std::to_string(lib));
      const std::u16string id16 = tessarin::Utf8ToUtf16(std::to_string(r.LocalID));
      IndexSent(anchor_index_, 0, s16.c_str(), lib16.c_str(), id16.c_str());
      IndexSent(anchor_index_, 0, t16.c_str(), lib16.c_str(), id16.c_str());
      IndexFlush(anchor_index_);
    } else {
      QVTessarinI::LowerCaseText(source);
      QVTessarinI::LowerCaseText(target);
      const std::string ext = std::to_string(lib) + "_" + std::to_string(r.LocalID);
      datrie_dict_add(anchor_dict_, source.c_str(), ext.c_str(), static_cast<int>(ext.size()));
      datrie_dict_add(anchor_dict_, target.c_str(), ext.c_str(), static_cast<int>(ext.size()));
      datrie_dict_flush(anchor_dict_);
    }
  }

  // The in-process side of one GetLibInfo.
  static void ModelLibInfo() {
    CModelLibrary* library = CModelLibrary::Instance();
#pragma omp parallel for schedule(static) num_threads(2)
    for (int type = 1; type <= 2; ++type) {
      library->UpdateLibraryListByType(1, type);
      library->UpdateLibraryListByType(3, type);
    }
    library->CommitAddLibrary();
    std::vector<LibraryRecord> list;
    library->GetLibraryByLang("", 2, 1, list);
  }

 private:
  void StartServant() {
    tessarin::ServantSettings settings;
    settings.qv_url = fake_.ApiBase();
    settings.sync_url = fake_.Url() + "/cloud/";
    settings.remote_match_url = fake_.Url() + "/procer/matchtext";
    settings.machine_tr_url = fake_.Url() + "/v2transapi";
    settings.log_level = 3;  // nothing logged on either side
    settings.timing_sync_on = 0;
    servant_ = std::make_shared<QVTessarinI>(settings);
    servant_->SetSleeper([](std::chrono::milliseconds) {});
    servant_->Init();
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.MessageSizeMax", "65536");
    server_ = Ice::initialize(init);
    auto adapter = server_->createObjectAdapterWithEndpoints("Tessarin", "tcp -h 127.0.0.1 -p 0");
    adapter->add(servant_, Ice::stringToIdentity("qvAgent"));
    adapter->activate();
    port_ = std::dynamic_pointer_cast<Ice::TCPEndpointInfo>(
                adapter->getEndpoints().front()->getInfo())->port;
  }

  void Connect() {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.MessageSizeMax", "65536");
    client_ = Ice::initialize(init);
    agent_ = Ice::checkedCast<QVCLIAGENT::QVTessarinPrx>(client_->stringToProxy(
        "qvAgent:tcp -h 127.0.0.1 -p " + std::to_string(port_) + " -t 60000"));
    std::string user, text;
    if (!agent_ || agent_->Login("name", "pw", user, text) != 0) std::abort();
  }

  int NewLibrary(const std::string& name, int type, int src, int tar) {
    QVCLIAGENT::LibInfo info;
    if (agent_->AddLibInfo(name, type, src, tar, "", "", kUser, info) <= 0) std::abort();
    return info.LocalID;
  }

  // The big libraries through batch adds, indexed by the indexer.
  void FillLibraries() {
    term_lib_ = NewLibrary("bench terms", 1, kBigSrc, kBigTar);
    sent_lib_ = NewLibrary("bench sentences", 2, kBigSrc, kBigTar);
    for (bool sentence : {false, true}) {
      for (long first = 0; first < entries_; first += kBatch) {
        rapidjson::Document batch(rapidjson::kArrayType);
        auto& a = batch.GetAllocator();
        for (long i = first; i < std::min(entries_, first + kBatch); ++i) {
          const auto [src, tgt] = sentence ? SentencePair(i) : TermPair(i);
          rapidjson::Value item(rapidjson::kObjectType);
          item.AddMember("src", rapidjson::Value(src.c_str(), a), a);
          item.AddMember("tgt", rapidjson::Value(tgt.c_str(), a), a);
          batch.PushBack(item, a);
        }
        const std::string json = JsonToString(batch);
        const int added = sentence ? agent_->BatchAddSent(kUser, sent_lib_, json)
                                   : agent_->BatchAddTerm(kUser, term_lib_, json);
        if (added != static_cast<int>(batch.Size())) std::abort();
      }
    }
    const auto deadline = Clock::now() + std::chrono::minutes(20);
    for (int lib : {term_lib_, sent_lib_}) {
      while (!agent_->IsIndexFinished(lib)) {
        if (Clock::now() > deadline) std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    // The listed libraries come from the platform, so that no commit
    // offers them again.
    for (int n = 0; n < libraries_; ++n) {
      LibraryRecord r;
      r.LibraryID = "B-" + std::to_string(n);
      r.LibraryName = "listed library " + std::to_string(n);
      r.LibraryType = 1 + n % 2;
      r.LibraryClass = 32;
      r.SrcLangID = n % 3 ? 2 : 1;
      r.TarLangID = n % 3 ? 1 : 2;
      r.OwnerID = r.CreatorID = kUser;
      if (CModelLibrary::Instance()->AddLibrary(r, true, false) != 1) std::abort();
    }
  }

  // The anchor's libraries hold the same entries; its term dictionary and
  // sentence index are copies of the servant's flushed files. The servant
  // then signs in again, so that both sides work on indexes loaded from the
  // same files.
  void FillAnchor() {
    anchor_term_lib_ = NewLibrary("anchor terms", 1, kBigSrc, kBigTar);
    anchor_sent_lib_ = NewLibrary("anchor sentences", 2, kBigSrc, kBigTar);
    CModelCorpus corpus;
    for (bool sentence : {false, true}) {
      std::vector<CorpusRecord> records;
      for (long i = 0; i < entries_; ++i) {
        const auto [src, tgt] = sentence ? SentencePair(i) : TermPair(i);
        CorpusRecord r;
        r.LibraryLocalID = sentence ? anchor_sent_lib_ : anchor_term_lib_;
        r.Source = src;
        r.Target = tgt;
        r.CreatorID = r.LastModifyUserID = kUser;
        records.push_back(r);
      }
      if ((sentence ? corpus.BatchAddSentCorpus(records) : corpus.BatchAddTermCorpus(records)) !=
          entries_)
        std::abort();
    }
    const std::string user_dir = work_.Sub(tessarin::MakeUserKey(std::string(kUser) + "QVTessarin"));
    const std::string dict_dir = work_.Sub("anchor_terms/");
    const std::string index_dir = work_.Sub("anchor_sents");
    CopyFolder(user_dir + "/term_indexes", dict_dir);
    CopyFolder(user_dir + "/sent_indexes", index_dir);
    std::string user, text;
    if (agent_->Logout(kUser) != 0 || agent_->Login("name", "pw", user, text) != 0) std::abort();
    bool loaded = false;
    anchor_.Run([&] {
      anchor_dict_ = datrie_dict_create(1 << 30, dict_dir.c_str());
      anchor_index_ = CreateIndexer(tessarin::Utf8ToUtf16(index_dir).c_str(), u"01");
      loaded = anchor_dict_ && datrie_dict_load(anchor_dict_) == 0 && anchor_index_;
    });
    if (!loaded) std::abort();
  }

  // The index files of `from` (not the lock) into the new folder `to`.
  static void CopyFolder(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(to);
    for (const auto& file : std::filesystem::directory_iterator(from)) {
      if (file.path().extension() == ".lock") continue;
      std::filesystem::copy_file(file.path(), to + "/" + file.path().filename().string());
    }
  }

  const long entries_;
  const int libraries_;
  ts_testing::TempDir work_;
  ts_testing::ShmScope shm_{"bench"};
  ScopedKeyFolder keys_;
  ts_testing::FakePlatform fake_;
  std::shared_ptr<QVTessarinI> servant_;
  Ice::CommunicatorPtr server_, client_;
  QVCLIAGENT::QVTessarinPrxPtr agent_;
  int port_ = 0;
  int term_lib_ = 0, sent_lib_ = 0, anchor_term_lib_ = 0, anchor_sent_lib_ = 0;
  DatrieHandle anchor_dict_ = nullptr;
  SembritHandle anchor_index_ = 0;
  AnchorThread anchor_;
};

// Made on first use; it ends before the process's earlier statics.
Service& TheService() {
  static Service service;
  return service;
}

struct Samples {
  std::vector<double> rpc, model, ping;
};

// One call of each kind; the RPC and the model side take turns at going
// first, so that neither always meets the disk writes of the other.
template <typename Rpc, typename Model>
void Turns(long i, Samples& samples, Rpc&& rpc, Model&& model) {
  if (i % 2 == 0) samples.rpc.push_back(TimeUs(rpc));
  samples.model.push_back(TimeUs(model));
  if (i % 2 == 1) samples.rpc.push_back(TimeUs(rpc));
  samples.ping.push_back(TimeUs([&] { TheService().agent()->ice_ping(); }));
}

void Report(benchmark::State& state, const Samples& s) {
  const double rpc50 = Percentile(s.rpc, 0.5), rpc95 = Percentile(s.rpc, 0.95);
  const double model50 = Percentile(s.model, 0.5), model95 = Percentile(s.model, 0.95);
  const double ping50 = Percentile(s.ping, 0.5), ping95 = Percentile(s.ping, 0.95);
  state.counters["calls"] = static_cast<double>(s.rpc.size());
  state.counters["rpc_p50_us"] = rpc50;
  state.counters["rpc_p95_us"] = rpc95;
  state.counters["model_p50_us"] = model50;
  state.counters["model_p95_us"] = model95;
  state.counters["ping_p50_us"] = ping50;
  state.counters["ping_p95_us"] = ping95;
  state.counters["ratio_p50"] = rpc50 / (model50 + ping50);
  state.counters["ratio"] = rpc95 / (model95 + ping95);
}

void Adds(benchmark::State& state, bool sentence) {
  Service& service = TheService();
  const long calls = bench::Size(10, 1000);
  Samples samples;
  for (auto _ : state) {
    for (long i = 0; i < calls; ++i) {
      // New texts, beyond those of the fill.
      const long n = service.entries() + (sentence ? 2 * calls : 0) + i;
      const auto pair = sentence ? SentencePair(n) : TermPair(n);
      std::string retmsg;
      int rc = 0;
      Turns(i, samples, [&] {
        rc = sentence ? service.agent()->AddSent(kUser, service.sent_lib(), pair.first,
                                                 pair.second, retmsg)
                      : service.agent()->AddTerm(kUser, service.term_lib(), pair.first,
                                                 pair.second, retmsg);
      }, [&] { service.OnAnchorThread([&] { service.ModelAdd(sentence, pair); }); });
      if (rc != 1) state.SkipWithError("the add failed");
    }
  }
  Report(state, samples);
}

void BM_AddTerm(benchmark::State& state) { Adds(state, false); }
void BM_AddSent(benchmark::State& state) { Adds(state, true); }

void BM_GetLibInfo(benchmark::State& state) {
  Service& service = TheService();
  const long calls = bench::Size(10, 300);
  Samples samples;
  for (auto _ : state) {
    for (long i = 0; i < calls; ++i) {
      std::string json;
      int rc = 0;
      Turns(i, samples, [&] { rc = service.agent()->GetLibInfo(kUser, "", 2, 1, json); },
            [&] { service.OnAnchorThread(Service::ModelLibInfo); });
      if (rc != bench::Size(20, 500)) state.SkipWithError("GetLibInfo listed another number");
    }
  }
  Report(state, samples);
}

BENCHMARK(BM_AddTerm)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddSent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLibInfo)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
