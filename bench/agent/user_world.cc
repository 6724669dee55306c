#include "user_world.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench_stats.h"
#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "testing/loopback_port.h"
#include "word_lists.h"

extern char** environ;

namespace agent_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr char kKeySuffix[] = "QVTessarin";

int AddLibrary(CModelLibrary& library, const std::string& name, int type, int source_lang,
               int target_lang) {
  LibraryRecord r;
  r.LibraryName = name;
  r.LibraryType = type;
  r.SrcLangID = source_lang;
  r.TarLangID = target_lang;
  r.OwnerID = r.CreatorID = kUser;
  if (library.AddLibrary(r, false, false) != 1) std::abort();
  return r.LocalID;
}

void IndexTerms(const std::string& user_dir, const std::vector<CorpusRecord>& records) {
  DatrieHandle dict = datrie_dict_create(1 << 30, (user_dir + "/term_indexes/").c_str());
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

std::string KeptDir(const std::string& work, SentForm form) {
  return work + (form == SentForm::kSnapshot ? "/kept/snapshot" : "/kept/journal");
}

// Copies the sentence index's files (not the writer's lock) aside.
void Keep(const std::string& work, const std::string& user_dir, SentForm form) {
  fs::create_directories(KeptDir(work, form));
  for (const char* name : {"01.sbs", "01.sbj"}) {
    const std::string from = user_dir + "/sent_indexes/" + name;
    if (fs::exists(from))
      fs::copy_file(from, KeptDir(work, form) + "/" + name, fs::copy_options::overwrite_existing);
  }
}

// Flushes until the snapshot's rewrite is in place, which leaves a journal
// of its header alone. Sembrit rewrites a new index's snapshot once its
// journal outgrows 4 MiB; a smaller one (the tiny run's) stays a journal
// only.
void WaitForSnapshot(const std::string& user_dir, SembritHandle index) {
  constexpr uintmax_t kRewriteAbove = 4 << 20;
  const std::string journal = user_dir + "/sent_indexes/01.sbj";
  const auto start = Clock::now();
  while (fs::file_size(journal) > kRewriteAbove) {
    if (Clock::now() - start > std::chrono::minutes(10)) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (IndexFlush(index) != 0) std::abort();
  }
  std::fprintf(stderr, "sentence index: %s after %.0f ms\n",
               fs::exists(user_dir + "/sent_indexes/01.sbs") ? "snapshot" : "journal only",
               bench::Ms(Clock::now() - start));
}

// Indexes the texts with one flush, keeps the journal that holds them all,
// then waits for the snapshot and keeps that form too.
void IndexSentences(const std::string& work, const std::string& user_dir,
                    const std::vector<CorpusRecord>& records) {
  const SembritHandle index =
      CreateIndexer(tessarin::Utf8ToUtf16(user_dir + "/sent_indexes").c_str(), u"01");
  if (!index) std::abort();
  for (const CorpusRecord& r : records) {
    const std::u16string lib = tessarin::Utf8ToUtf16(std::to_string(r.LibraryLocalID));
    const std::u16string local = tessarin::Utf8ToUtf16(std::to_string(r.LocalID));
    for (const std::string* t : {&r.Source, &r.Target})
      IndexSent(index, 0, tessarin::FoldedUtf16(*t).c_str(), lib.c_str(), local.c_str());
  }
  if (IndexFlush(index) != 0) std::abort();
  Keep(work, user_dir, SentForm::kJournalOnly);
  WaitForSnapshot(user_dir, index);
  DestoryIndexer(index);
  Keep(work, user_dir, SentForm::kSnapshot);
}

// Stores the entries and indexes them as the indexer would.
void Fill(CModelLibrary& library, const std::string& work, const std::string& user_dir,
          tessarin::CorpusKind kind, int lib, const Pairs& texts) {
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
    IndexTerms(user_dir, kept);
  else
    IndexSentences(work, user_dir, kept);
  library.ModifyLibraryCount(lib, static_cast<int>(kept.size()));
  library.ModifyLibraryIndexTime(lib, 1700000000);
}

}  // namespace

UserData::UserData(long terms, long sentences, int source_lang, int target_lang) {
  key_ = tessarin::MakeUserKey(key_text());
  fs::create_directories(user_dir() + "/sent_indexes");
  fs::create_directories(user_dir() + "/term_indexes");
  CConnectionPool::InitialIn(work_, key_text(), 1);
  CModelLibrary library;
  term_lib_ = AddLibrary(library, "terms", 1, source_lang, target_lang);
  sent_lib_ = AddLibrary(library, "sentences", 2, source_lang, target_lang);
  const auto& en = dorvane_bench::Words(0, 0).words;
  const auto& de = dorvane_bench::Words(1, 0).words;
  if (en.size() < static_cast<size_t>(terms) || de.size() < static_cast<size_t>(terms)) std::abort();
  Pairs term_pairs;
  for (long i = 0; i < terms; ++i) term_pairs.emplace_back(en[i], de[i]);
  Fill(library, work_, user_dir(), tessarin::CorpusKind::kTerm, term_lib_, term_pairs);
  Fill(library, work_, user_dir(), tessarin::CorpusKind::kSent, sent_lib_,
       dorvane_bench::SentencePairs(sentences, 4711));
  CConnectionPool::CloseAllConn();
}

void UserData::Place(SentForm form) const {
  const std::string folder = user_dir() + "/sent_indexes";
  for (const char* name : {"01.sbs", "01.sbj"}) fs::remove(folder + "/" + name);
  for (const auto& e : fs::directory_iterator(KeptDir(work_, form))) {
    const std::string to = folder + "/" + e.path().filename().string();
    fs::copy_file(e.path(), to);
    const int fd = ::open(to.c_str(), O_RDONLY);
    if (fd < 0 || ::fdatasync(fd) != 0) std::abort();
    ::close(fd);
  }
}

std::string UserData::key_text() const { return std::string(kUser) + kKeySuffix; }

uintmax_t UserData::FileBytes() const {
  uintmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(user_dir()))
    if (e.is_regular_file()) bytes += e.file_size();
  for (const char* end : {CConnectionPool::kLibraryFile, CConnectionPool::kTermFile,
                          CConnectionPool::kSentFile})
    bytes += fs::file_size(work_ + "/" + key_ + end);
  return bytes;
}

Agent::Agent(const UserData& user) : user_(user) {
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

Agent::~Agent() {
  Stop();
  ice_->destroy();
}

double Agent::Start(bool stored_user) {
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
      return bench::Ms(Clock::now() - start);
    } catch (const Ice::Exception&) {
      if (Clock::now() - start > std::chrono::minutes(5)) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

double Agent::SignIn() {
  std::string id, text;
  const auto start = Clock::now();
  if (proxy_->Login("bench", "pw", id, text) != 0) std::abort();
  return bench::Ms(Clock::now() - start);
}

uintmax_t Agent::ResidentBytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

void Agent::Stop() {
  if (pid_ <= 0) return;
  try {
    proxy_->shutdown();
  } catch (const Ice::Exception&) {
    ::kill(pid_, SIGKILL);
  }
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace agent_bench
