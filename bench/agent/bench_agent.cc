// The agent program's start and sign-in against opening the same user's
// data in-process.
//
// A user with 100 000 term entries and 500 000 sentence entries (term pairs
// from wamerican-huge and wngerman, sentence pairs of 6 to 14 of their
// words), already indexed: entry databases, term dictionary and sentence
// index in the layout the agent uses. The built Tessarin runs from a copy
// in that work directory, in console mode, against a fake platform on
// loopback.
//
//   BM_StartToPing     start of the process to its first answered ice_ping,
//                      without a stored user and with one (whose environment
//                      Init starts before the servant is published).
//   BM_SignIn          Login, which returns once the user's environment runs,
//                      against opening the user's pools, term dictionary and
//                      sentence index directly in this process; alternating,
//                      ratio = ours / anchor. Also the agent's resident memory
//                      once signed in, against the size of the user's files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "tessarin/common/log_guard.h"
#include "tessarin/generated/server/qv_client_agent.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "testing/fake_platform.h"
#include "testing/loopback_port.h"
#include "testing/temp_dir.h"
#include "word_lists.h"

extern char** environ;

namespace {

using bench::Median;
using bench::Ms;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kUser[] = "bench-user";
constexpr char kKeySuffix[] = "QVTessarin";

// The user's data in a work directory, made once per process.
class UserData {
 public:
  UserData(long terms, long sentences) {
    key_ = tessarin::MakeUserKey(std::string(kUser) + kKeySuffix);
    fs::create_directories(user_dir() + "/sent_indexes");
    fs::create_directories(user_dir() + "/term_indexes");
    CConnectionPool::InitialIn(work_, std::string(kUser) + kKeySuffix, 1);
    CModelLibrary library;
    const int term_lib = AddLibrary(library, "terms", 1);
    const int sent_lib = AddLibrary(library, "sentences", 2);
    const auto& en = dorvane_bench::Words(0, 0).words;
    const auto& de = dorvane_bench::Words(1, 0).words;
    if (en.size() < static_cast<size_t>(terms) || de.size() < static_cast<size_t>(terms)) std::abort();
    std::vector<std::pair<std::string, std::string>> term_pairs;
    for (long i = 0; i < terms; ++i) term_pairs.emplace_back(en[i], de[i]);
    Fill(library, tessarin::CorpusKind::kTerm, term_lib, term_pairs);
    Fill(library, tessarin::CorpusKind::kSent, sent_lib, dorvane_bench::SentencePairs(sentences, 4711));
    CConnectionPool::CloseAllConn();
  }

  const std::string& work() const { return work_; }
  std::string user_dir() const { return work_ + "/" + key_; }
  std::string key_text() const { return std::string(kUser) + kKeySuffix; }

  // Bytes of the user's files: the three databases and the index folders.
  uintmax_t FileBytes() const {
    uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(user_dir()))
      if (e.is_regular_file()) bytes += e.file_size();
    for (const char* end : {CConnectionPool::kLibraryFile, CConnectionPool::kTermFile,
                            CConnectionPool::kSentFile})
      bytes += fs::file_size(work_ + "/" + key_ + end);
    return bytes;
  }

 private:
  static int AddLibrary(CModelLibrary& library, const std::string& name, int type) {
    LibraryRecord r;
    r.LibraryName = name;
    r.LibraryType = type;
    r.OwnerID = r.CreatorID = kUser;
    if (library.AddLibrary(r, false, false) != 1) std::abort();
    return r.LocalID;
  }

  // Stores the entries and indexes them as the indexer would.
  void Fill(CModelLibrary& library, tessarin::CorpusKind kind, int lib,
            const std::vector<std::pair<std::string, std::string>>& texts) {
    CModelCorpus corpus(&library);
    std::vector<CorpusRecord> kept;
    tessarin::WithCorpusConn(kind, [&](CppSQLite3DB* db) {
      db->Execute("begin EXCLUSIVE transaction;");
      for (size_t i = 0; i < texts.size(); ++i) {
        CorpusRecord r;
        r.LibraryLocalID = lib;
        r.Source = texts[i].first;
        r.Target = texts[i].second;
        r.CreatorID = kUser;
        r.SyncStatus = 2;
        r.LocalModifyTime = 1700000000;
        if (corpus.CreateCorpus(db, r) != 1) std::abort();
        r.LocalID = static_cast<int32_t>(db->LastRowId());
        kept.push_back(std::move(r));
      }
      db->Execute("commit transaction;");
      return 0;
    });
    if (kind == tessarin::CorpusKind::kTerm)
      IndexTerms(kept);
    else
      IndexSentences(kept);
    library.ModifyLibraryCount(lib, static_cast<int>(kept.size()));
    library.ModifyLibraryIndexTime(lib, 1700000000);
  }

  void IndexTerms(const std::vector<CorpusRecord>& records) {
    DatrieHandle dict = datrie_dict_create(1 << 30, (user_dir() + "/term_indexes/").c_str());
    if (!dict || datrie_dict_load(dict) != 0) std::abort();
    for (const CorpusRecord& r : records) {
      const std::string ext = std::to_string(r.LibraryLocalID) + "_" + std::to_string(r.LocalID);
      for (const std::string* t : {&r.Source, &r.Target}) {
        std::string key = *t;
        tessarin::LowerCaseText(key);
        datrie_dict_add(dict, key.c_str(), ext.c_str(), static_cast<int>(ext.size()));
      }
    }
    if (datrie_dict_flush(dict) != 0) std::abort();
    datrie_dict_delete(dict);
  }

  void IndexSentences(const std::vector<CorpusRecord>& records) {
    const SembritHandle index =
        CreateIndexer(tessarin::Utf8ToUtf16(user_dir() + "/sent_indexes").c_str(), u"01");
    if (!index) std::abort();
    for (const CorpusRecord& r : records) {
      const std::u16string lib = tessarin::Utf8ToUtf16(std::to_string(r.LibraryLocalID));
      const std::u16string local = tessarin::Utf8ToUtf16(std::to_string(r.LocalID));
      for (const std::string* t : {&r.Source, &r.Target})
        IndexSent(index, 0, tessarin::FoldedUtf16(*t).c_str(), lib.c_str(), local.c_str());
    }
    if (IndexFlush(index) != 0) std::abort();
    DestoryIndexer(index);
  }

  const ts_testing::TempDir temp_;
  const std::string work_ = temp_.path();
  std::string key_;
};

UserData& TheUser() {
  static UserData user(bench::Size(1000, 100000), bench::Size(2000, 500000));
  return user;
}

// The agent program installed in the user's work directory, pointed at a
// fake platform; one process at a time.
class Agent {
 public:
  explicit Agent(const UserData& user) : user_(user) {
    ::setenv("TS_SHM_SCOPE", ("bench" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("TS_PROTECT_KEY_DIR", (user.work() + "/keys").c_str(), 1);
    fake_.SetReply("UserCenter", "login",
                   ts_testing::ScriptedReply::Json(std::string(R"({"result":true,"errno":0,"msg":"",)") +
                                                   R"("data":{"zelkid":")" + kUser +
                                                   R"(","nickname":"B","token":"t"}})"));
    fake_.SetReply("UserCenter", "get_user_baseinfo",
                   ts_testing::ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","data":[{"nickname":"B"}]})"));
    fake_.SetFallback(ts_testing::ScriptedReply::Json(R"({"result":false,"errno":1,"msg":"no"})"));
    fs::copy_file(TS_TESSARIN_PATH, user.work() + "/Tessarin", fs::copy_options::skip_existing);
    port_ = ts_testing::ClosedLoopbackPort();
    fs::create_directories(user.work() + "/conf");
    std::ofstream(user.work() + "/conf/config.server")
        << "Tessarin.Endpoints = tcp -h 127.0.0.1 -p " << port_ << "\nIce.Default.Timeout=10000\n"
        << "QV_URL=" << fake_.ApiBase() << "\nSYNC_URL=" << fake_.Url() << "/cloud/\n"
        << "REMOTE_MATCH_URL=" << fake_.Url() << "/m\nTIMINGSYNC_ON=0\n";
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.RetryIntervals", "-1");
    ice_ = Ice::initialize(init);
    proxy_ = Ice::uncheckedCast<QVCLIAGENT::QVTessarinPrx>(ice_->stringToProxy(
        "qvAgent:tcp -h 127.0.0.1 -p " + std::to_string(port_) + " -t 60000"));
  }
  ~Agent() {
    Stop();
    ice_->destroy();
  }

  // Starts the program, with or without the user stored in user.token,
  // and gives the milliseconds to its first answered ice_ping.
  double Start(bool stored_user) {
    if (!stored_user) fs::remove(user_.work() + "/conf/user.token");
    std::string program = user_.work() + "/Tessarin", mode = "-c";
    char* argv[] = {program.data(), mode.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) std::abort();
    ::posix_spawn_file_actions_destroy(&actions);
    for (;;) {
      try {
        proxy_->ice_ping();
        return Ms(Clock::now() - start);
      } catch (const Ice::Exception&) {
        if (Clock::now() - start > std::chrono::minutes(5)) std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }

  // Login, which returns once the user's environment runs; milliseconds.
  double SignIn() {
    std::string id, text;
    const auto start = Clock::now();
    if (proxy_->Login("bench", "pw", id, text) != 0) std::abort();
    return Ms(Clock::now() - start);
  }

  // Resident memory of the running agent, bytes.
  uintmax_t ResidentBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
  }

  void Stop() {
    if (pid_ <= 0) return;
    try {
      proxy_->shutdown();
    } catch (const Ice::Exception&) {
      ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  const UserData& user_;
  ts_testing::FakePlatform fake_;
  int port_ = 0;
  pid_t pid_ = -1;
  Ice::CommunicatorPtr ice_;
  std::shared_ptr<QVCLIAGENT::QVTessarinPrx> proxy_;
};

// The anchor: the user's pools, term dictionary and sentence index opened
// in this process, as the environment start opens them; milliseconds.
double OpenDirectly(const UserData& user) {
  const auto start = Clock::now();
  CConnectionPool::InitialIn(user.work(), user.key_text(), 6);
  DatrieHandle dict = datrie_dict_create(1 << 30, (user.user_dir() + "/term_indexes/").c_str());
  if (!dict || datrie_dict_load(dict) != 0) std::abort();
  const SembritHandle index =
      CreateIndexer(tessarin::Utf8ToUtf16(user.user_dir() + "/sent_indexes").c_str(), u"01");
  if (!index) std::abort();
  const double ms = Ms(Clock::now() - start);
  DestoryIndexer(index);
  datrie_dict_delete(dict);
  CConnectionPool::CloseAllConn();
  return ms;
}

void BM_StartToPing(benchmark::State& state) {
  SetLogLevel(2);
  const bool stored = state.range(0) == 1;
  UserData& user = TheUser();
  Agent agent(user);
  if (stored) {
    agent.Start(false);
    agent.SignIn();  // leaves user.token naming the user
    agent.Stop();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(agent.Start(stored));
    state.SetIterationTime(ms.back() / 1000);
    agent.Stop();
  }
  state.counters["ping_ms"] = Median(ms);
}
BENCHMARK(BM_StartToPing)->ArgName("stored_user")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SignIn(benchmark::State& state) {
  SetLogLevel(2);
  UserData& user = TheUser();
  Agent agent(user);
  std::vector<double> ours, anchor;
  uintmax_t resident = 0;
  for (auto _ : state) {
    // Alternating, so that neither side always finds the files cached by
    // the other.
    if (ours.size() % 2) anchor.push_back(OpenDirectly(user));
    agent.Start(false);
    ours.push_back(agent.SignIn());
    resident = std::max(resident, agent.ResidentBytes());
    agent.Stop();
    if (ours.size() % 2) anchor.push_back(OpenDirectly(user));
    state.SetIterationTime(ours.back() / 1000);
  }
  const double o = Median(ours), a = Median(anchor);
  state.counters["ours_ms"] = o;
  state.counters["anchor_ms"] = a;
  state.counters["ratio"] = a > 0 ? o / a : 0;
  state.counters["rss_mb"] = static_cast<double>(resident) / (1 << 20);
  state.counters["files_mb"] = static_cast<double>(user.FileBytes()) / (1 << 20);
}
BENCHMARK(BM_SignIn)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
