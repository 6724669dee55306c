// The sync model against raw SQLite inserts of the same rows.
//
// BM_Update: a library's first update, 100 pages of 1000 entries from the
// loopback fake platform (the POST, the unzip, the BSON parse and the
// apply, one transaction per page). BM_Commit: 10 000 new local entries
// committed in 10 batches (packing, compression, the POST, the unzip and
// the answers). The anchor inserts the same rows with one prepared
// statement, one transaction per 1000 rows, into a fresh entry database of
// the same schema. The pause of 100 ms after each update page is left out:
// it is a wait, not work. Logging is off on both sides.
//
// Every iteration starts from fresh databases; `sync_ms` and `raw_ms` are
// per iteration, `ratio` = sync / raw.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_stats.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/corpus_row.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/user_key.h"
#include "tessarin/sync/model_sync.h"
#include "testing/fake_platform.h"
#include "testing/temp_dir.h"

namespace {

using bench::Ms;

using Clock = std::chrono::steady_clock;
using ts_testing::ScriptedReply;

constexpr int kPage = 1000;

// "s<n>"; appended, since g++ 12 warns wrongly about "s" + a string.
std::string PlatformId(long n) {
  std::string id = "s";
  id += std::to_string(n);
  return id;
}
std::string SourceOf(long n) { return "source sentence number " + std::to_string(n); }
std::string TargetOf(long n) { return "Zielsatz Nummer " + std::to_string(n * 7); }

// A fresh folder with a user's three databases and one own term library
// "P-A" loaded in `model`; removed with everything in it.
class Databases {
 public:
  explicit Databases(CModelLibrary& model) {
    CConnectionPool::CloseAllConn();
    model.ClearLibraryMaps();
    SetWorkPath(folder_);
    CConnectionPool::InitialIn(folder_, "bench", 2);
    LibraryRecord lib;
    lib.LibraryName = "terms";
    lib.LibraryID = "P-A";
    lib.LibraryType = 1;
    lib.LibraryClass = 32;
    lib.CreatorID = "u1";
    if (model.AddLibrary(lib, true, false) != 1 || lib.LocalID != 1) std::abort();
    // An entry database of the same schema for the raw side.
    CConnectionPool::CloseAllConn();
    std::filesystem::copy_file(folder_ + "/" + tessarin::MakeUserKey("bench") + CConnectionPool::kTermFile,
                               folder_ + "/raw.qvdb");
    CConnectionPool::InitialIn(folder_, "bench", 2);
  }
  ~Databases() {
    CConnectionPool::CloseAllConn();
    SetWorkPath("");
  }
  std::string Raw() const { return folder_ + "/raw.qvdb"; }

 private:
  const ts_testing::TempDir temp_;
  const std::string folder_ = temp_.path();
};

void BindText(sqlite3_stmt* s, int i, const std::string& t) {
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// The anchor: `rows` inserted with one prepared statement, one transaction
// per page of 1000.
void RawInsert(const std::string& path, const std::vector<CorpusRecord>& rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  const std::string& sql = tessarin::CorpusInsertSql();
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &ins, nullptr) != SQLITE_OK) std::abort();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % kPage == 0) sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    const CorpusRecord& r = rows[i];
    int p = 1;
    BindText(ins, p++, r.ServerID);
    sqlite3_bind_int(ins, p++, r.LibraryLocalID);
    BindText(ins, p++, r.Source);
    BindText(ins, p++, r.Target);
    sqlite3_bind_int(ins, p++, r.Level);
    BindText(ins, p++, r.ExtInfo);
    BindText(ins, p++, r.CreatorID);
    sqlite3_bind_int64(ins, p++, r.CreateTime);
    BindText(ins, p++, r.LastModifyUserID);
    sqlite3_bind_int64(ins, p++, r.LastModifyTime);
    BindText(ins, p++, r.CheckUserID);
    for (int64_t v : {r.CheckTime, r.DeleteTime, r.RecoverTime, r.Version})
      sqlite3_bind_int64(ins, p++, v);
    sqlite3_bind_int(ins, p++, r.SyncStatus);
    sqlite3_bind_int(ins, p++, r.Status);
    sqlite3_bind_int(ins, p++, r.FailReason);
    sqlite3_bind_int64(ins, p++, r.LocalModifyTime);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
    if (i % kPage == kPage - 1 || i + 1 == rows.size())
      sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);
}

CorpusRecord Row(long n, const std::string& server_id, int sync_status, int status) {
  CorpusRecord r;
  r.LibraryLocalID = 1;
  r.ServerID = server_id;
  r.Source = SourceOf(n);
  r.Target = TargetOf(n);
  r.CreatorID = r.LastModifyUserID = "u1";
  r.CreateTime = r.LastModifyTime = r.LocalModifyTime = 1700000000 + n;
  r.Version = server_id.empty() ? 0 : n;
  r.SyncStatus = sync_status;
  r.Status = status;
  return r;
}

// The platform's side of the benchmarks, with the replies zipped once.
class Platform {
 public:
  Platform() {
    if (!fake_.ok() || HttpGlobalInit() != 0) std::abort();
    SetLogLevel(3);
    CModelSysSetting* s = CModelSysSetting::Instance();
    s->Initial(fake_.ApiBase(), "5.0", "u1", "tok");
    s->SetSyncReqTimeout(30);
  }
  ~Platform() { HttpGlobalCleanup(); }

  // `pages` update pages of live entries "s<n>" of versions 1.., then an
  // empty page.
  void MakeUpdatePages(long pages) {
    update_.clear();
    for (long p = 0; p <= pages; ++p) {
      std::string json = R"({"result":true,"data":[)";
      for (long n = p * kPage + 1; p < pages && n <= (p + 1) * kPage; ++n) {
        if (n > p * kPage + 1) json += ",";
        json += R"({"_id":"s)" + std::to_string(n) + R"(","library_id":"P-A","source":")" +
                SourceOf(n) + R"(","target":")" + TargetOf(n) +
                R"(","del":"1","version":")" + std::to_string(n) +
                R"(","create_user_id":"u9","create_time":"1700000000",)"
                R"("last_modify_user_id":"u9","last_modify_time":"1700000000"})";
      }
      update_.push_back(ScriptedReply::ZippedBsonFromJson(json + "]}"));
    }
  }
  // One reply per batch of 1000 new entries of local ids 1..`entries`.
  void MakeCommitReplies(long entries) {
    commit_.clear();
    for (long first = 1; first <= entries; first += kPage) {
      std::string json = R"({"result":true,"data":{"delete":[],"modify":[],"insert":[)";
      for (long id = first; id < first + kPage && id <= entries; ++id) {
        if (id > first) json += ",";
        json += R"({"local_id":")" + std::to_string(id) + R"(","_id":"s)" + std::to_string(id) +
                R"(","version":")" + std::to_string(id) + R"(","sync_error":"0"})";
      }
      commit_.push_back(ScriptedReply::ZippedBsonFromJson(json + "]}}"));
    }
  }
  void QueueUpdate() {
    for (const ScriptedReply& r : update_) fake_.QueueReply("Entry", "sync_entry_update", r);
  }
  void QueueCommit() {
    for (const ScriptedReply& r : commit_) fake_.QueueReply("Entry", "sync_entry_commit", r);
  }

 private:
  ts_testing::FakePlatform fake_;
  std::vector<ScriptedReply> update_, commit_;
};

struct Times {
  double sync_ms = 0;
  double raw_ms = 0;
};

// Runs `sync` on a pooled term connection, then the raw inserts of `rows`,
// adding their times; the sync's time is the iteration's.
template <typename Sync>
bool TimeBoth(benchmark::State& state, const Databases& dbs,
              const std::vector<CorpusRecord>& rows, Times& times, Sync&& sync) {
  bool ok;
  auto t0 = Clock::now();
  {
    tessarin::CCorpusConnGuard conn(tessarin::CorpusKind::kTerm);
    ok = sync(conn.get());
  }
  auto t1 = Clock::now();
  RawInsert(dbs.Raw(), rows);
  auto t2 = Clock::now();
  times.sync_ms += Ms(t0, t1);
  times.raw_ms += Ms(t1, t2);
  state.SetIterationTime(Ms(t0, t1) / 1000.0);
  return ok;
}

void Report(benchmark::State& state, long entries, const Times& times) {
  const double n = static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["sync_ms"] = times.sync_ms / n;
  state.counters["raw_ms"] = times.raw_ms / n;
  state.counters["entries_per_s"] =
      times.sync_ms > 0 ? entries * n / (times.sync_ms / 1000.0) : 0;
  state.counters["ratio"] = times.raw_ms > 0 ? times.sync_ms / times.raw_ms : 0;
}

void BM_Update(benchmark::State& state) {
  const long pages = bench::Size(2, 100);
  Platform platform;
  platform.MakeUpdatePages(pages);
  std::vector<CorpusRecord> rows;
  for (long n = 1; n <= pages * kPage; ++n) rows.push_back(Row(n, PlatformId(n), 2, 0));
  CModelLibrary model;
  CTextQueue queue;
  Times times;
  for (auto _ : state) {
    Databases dbs(model);
    platform.QueueUpdate();
    CModelSync sync(queue, &model);
    sync.SetSleeper([](std::chrono::milliseconds) {});
    sync.SetIndexPoster([](std::any) {});
    CModelCorpus corpus(&model);
    const bool ok = TimeBoth(state, dbs, rows, times, [&](CppSQLite3DB* conn) {
      return sync.DoUpdate(corpus, 1, 1, conn, true);
    });
    if (!ok || model.GetLibraryCount(1) != pages * kPage) state.SkipWithError("update failed");
  }
  Report(state, pages * kPage, times);
}
BENCHMARK(BM_Update)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Commit(benchmark::State& state) {
  const long entries = bench::Size(2000, 10000);
  Platform platform;
  platform.MakeCommitReplies(entries);
  std::vector<CorpusRecord> rows;
  for (long n = 1; n <= entries; ++n) rows.push_back(Row(n, "", 1, 1));
  CModelLibrary model;
  CTextQueue queue;
  Times times;
  for (auto _ : state) {
    Databases dbs(model);
    CModelCorpus corpus(&model);
    {
      tessarin::CCorpusConnGuard conn(tessarin::CorpusKind::kTerm);
      conn.get()->Execute("begin;");
      for (const CorpusRecord& r : rows) corpus.CreateCorpus(conn.get(), r);
      conn.get()->Execute("commit;");
    }
    platform.QueueCommit();
    CModelSync sync(queue, &model);
    sync.SetIndexPoster([](std::any) {});
    const bool ok = TimeBoth(state, dbs, rows, times, [&](CppSQLite3DB* conn) {
      return sync.DoCommit(corpus, 1, 1, conn, true);
    });
    if (!ok) state.SkipWithError("commit failed");
  }
  Report(state, entries, times);
}
BENCHMARK(BM_Commit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
