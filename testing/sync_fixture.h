// A sync model on fresh user databases in a temporary work directory,
// whose platform is the fake platform on loopback. Index work is caught
// instead of posted, and the pause between update pages is a hook.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/msg_queue.h"
#include "tessarin/common/work_items.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/sync/model_sync.h"
#include "testing/fake_platform.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace sync_test {

// Pops what `queue` holds, front first.
inline std::vector<std::string> Drain(CTextQueue& queue) {
  std::vector<std::string> out;
  for (int i = 0; i < 100000 && !queue.Empty(); ++i) out.push_back(queue.Pop());
  return out;
}

// Waits, bounded (about 20 s), until `done` holds.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// One entry as the platform sends it in an update page.
struct ServerEntry {
  std::string id;
  std::string source;
  std::string target;
  int64_t version = 1;
  bool live = true;
  std::string library_id = "P-A";
};

// The update reply {"result":true,"data":[...]} as JSON.
inline std::string PageJson(const std::vector<ServerEntry>& entries) {
  std::string json = R"({"result":true,"data":[)";
  for (size_t i = 0; i < entries.size(); ++i) {
    const ServerEntry& e = entries[i];
    if (i) json += ",";
    json += R"({"_id":")" + e.id + R"(","library_id":")" + e.library_id + R"(","source":")" +
            e.source + R"(","target":")" + e.target + R"(","del":")" + (e.live ? "1" : "0") +
            R"(","version":")" + std::to_string(e.version) + R"(","create_user_id":"u9"})";
  }
  return json + "]}";
}

// `count` live entries "s<first>".., texts "src <n>" and "tgt <n>", all of
// `version` when it is not 0, else of version n.
inline std::vector<ServerEntry> Entries(int first, int count, int64_t version = 0) {
  std::vector<ServerEntry> out;
  for (int n = first; n < first + count; ++n)
    out.push_back({"s" + std::to_string(n), "src " + std::to_string(n),
                   "tgt " + std::to_string(n), version ? version : n});
  return out;
}

// One answer of a commit reply.
struct Answer {
  int local_id;
  std::string id;
  int64_t version;
  int code;
  std::string extra = "";  // more members, e.g. R"(,"source":"x","target":"y")"
};

inline std::string AnswersJson(const std::vector<Answer>& answers) {
  std::string json = "[";
  for (size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    if (i) json += ",";
    json += R"({"local_id":")" + std::to_string(a.local_id) + R"(","_id":")" + a.id +
            R"(","version":")" + std::to_string(a.version) + R"(","sync_error":")" +
            std::to_string(a.code) + "\"" + a.extra + "}";
  }
  return json + "]";
}

// The commit reply for the three kinds of answers.
inline std::string CommitJson(const std::vector<Answer>& removed,
                              const std::vector<Answer>& added,
                              const std::vector<Answer>& modified) {
  return R"({"result":true,"data":{"delete":)" + AnswersJson(removed) +
         R"(,"insert":)" + AnswersJson(added) + R"(,"modify":)" + AnswersJson(modified) + "}}";
}

class SyncFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(HttpGlobalInit(), 0); }
  static void TearDownTestSuite() { HttpGlobalCleanup(); }

  void SetUp() override {
    ASSERT_TRUE(fake_.ok());
    ASSERT_FALSE(dir_.path().empty());
    CConnectionPool::CloseAllConn();
    library_->ClearLibraryMaps();
    SetWorkPath(dir_.path());
    CConnectionPool::InitialIn(dir_.path(), "42QVTessarin", 2);
    CModelSysSetting* s = CModelSysSetting::Instance();
    s->Initial(fake_.ApiBase(), "5.0", "u1", "tok-1");
    s->SetGroupID("");
    s->SetCommonReqTimeout(5);
    s->SetSyncReqTimeout(5);
    s->SetSharedSync(false);
    sync_.SetSleeper([this](std::chrono::milliseconds) {
      ++pauses_;
      if (on_pause_) on_pause_();
    });
    sync_.SetIndexPoster([this](std::any item) { posted_.push_back(std::move(item)); });
    lib_a_ = AddLibrary("A", 1, 32, "P-A");
  }

  void TearDown() override {
    CModelSysSetting* s = CModelSysSetting::Instance();
    s->SetStopFlag(false);
    s->SetPriorityFlag(false);
    s->SetSharedSync(false);
    s->SetGroupID("");
    s->Initial("", "", "", "");
    s->SetCommonReqTimeout(0);
    s->SetSyncReqTimeout(0);
    CConnectionPool::CloseAllConn();
    library_->ClearLibraryMaps();
    SetWorkPath("");
  }

  // Adds a library of the signed-in user's and returns its LocalID.
  int AddLibrary(const std::string& name, int type, int library_class,
                 const std::string& library_id) {
    LibraryRecord r;
    r.LibraryName = name;
    r.LibraryType = type;
    r.LibraryClass = library_class;
    r.LibraryID = library_id;
    r.SyncStatus = 2;
    r.CreatorID = "u1";
    r.SrcLangID = 2;
    r.TarLangID = 1;
    CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
    EXPECT_NE(db, nullptr);
    EXPECT_EQ(library_->AddLibrary(db, r), 1);
    CConnectionPool::ReleaseLibraryConn();
    return r.LocalID;
  }

  // A local entry of library A: new (1, 1) without a platform id, or with
  // `server_id` and the given states.
  CorpusRecord Local(const std::string& source, const std::string& target,
                     const std::string& server_id = "", int sync_status = 1, int status = 1) {
    CorpusRecord r;
    r.LibraryLocalID = lib_a_;
    r.Source = source;
    r.Target = target;
    r.ServerID = server_id;
    r.SyncStatus = sync_status;
    r.Status = status;
    r.CreatorID = "u1";
    r.Version = server_id.empty() ? 0 : 1;
    return r;
  }

  // Inserts the record as it is and returns its LocalID.
  int Put(const CorpusRecord& r, tessarin::CorpusKind kind = tessarin::CorpusKind::kTerm) {
    tessarin::CCorpusConnGuard conn(kind);
    EXPECT_TRUE(conn);
    EXPECT_EQ(corpus_.CreateCorpus(conn.get(), r), 1);
    return static_cast<int>(conn.get()->LastRowId());
  }

  // The stored row, deleted ones included; false when there is none.
  bool Stored(int local_id, CorpusRecord& r, tessarin::CorpusKind kind = tessarin::CorpusKind::kTerm) {
    return tessarin::WithCorpusConn(kind, [&](CppSQLite3DB* db) {
             return corpus_.GetCorpus(db, local_id, r, true);
           }) == 1;
  }

  // Every row of the entry database, in LocalID order.
  std::vector<CorpusRecord> Rows(tessarin::CorpusKind kind = tessarin::CorpusKind::kTerm) {
    std::vector<CorpusRecord> rows;
    tessarin::WithCorpusConn(kind, [&](CppSQLite3DB* db) {
      return corpus_.SelectCorpus(db, "1 = 1 order by LocalID", {}, rows);
    });
    return rows;
  }

  int64_t Mark(int lib) {
    int64_t version = -1;
    library_->GetLibraryLastUpdateVersion(lib, version);
    return version;
  }

  bool Update(bool manual = true, int lib = 0, int type = 1) {
    lib = lib ? lib : lib_a_;
    tessarin::CCorpusConnGuard conn(type == 2 ? tessarin::CorpusKind::kSent : tessarin::CorpusKind::kTerm);
    return sync_.DoUpdate(corpus_, lib, type, conn.get(), manual);
  }
  bool Commit(bool manual = true) {
    tessarin::CCorpusConnGuard conn(tessarin::CorpusKind::kTerm);
    return sync_.DoCommit(corpus_, lib_a_, 1, conn.get(), manual);
  }
  bool Sync(bool manual = true) {
    tessarin::CCorpusConnGuard conn(tessarin::CorpusKind::kTerm);
    return sync_.DoSync(corpus_, lib_a_, 1, conn.get(), manual);
  }

  void QueuePage(const std::vector<ServerEntry>& entries) {
    fake_.QueueReply("Entry", "sync_entry_update",
                     ts_testing::ScriptedReply::ZippedBsonFromJson(PageJson(entries)));
  }
  std::vector<ts_testing::RecordedRequest> UpdateRequests() const {
    return fake_.Requests("Entry", "sync_entry_update");
  }
  std::vector<ts_testing::RecordedRequest> CommitRequests() const {
    return fake_.Requests("Entry", "sync_entry_commit");
  }

  // The posted items of type T.
  template <typename T>
  std::vector<T> Posted() const {
    std::vector<T> out;
    for (const std::any& item : posted_)
      if (const T* p = std::any_cast<T>(&item)) out.push_back(*p);
    return out;
  }

  ts_testing::FakePlatform fake_;
  ts_testing::TempDir dir_;
  CModelLibrary* library_ = CModelLibrary::Instance();
  CModelCorpus corpus_{library_};
  CTextQueue queue_;
  CModelSync sync_{queue_, library_};
  std::vector<std::any> posted_;
  int pauses_ = 0;
  std::function<void()> on_pause_;
  int lib_a_ = 0;
};

}  // namespace sync_test
