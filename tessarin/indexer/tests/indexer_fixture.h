// An indexer on real parts: a user's entry databases in a temporary work
// directory with one term and one sentence library, a Dorvane dictionary and
// a Sembrit index in the user's folders, and a library model that records
// the pages the indexer asks for.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvasse/textrules/utf_convert.h"
#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/msg_queue.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/indexer/indexer.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "testing/entry_batch.h"
#include "testing/index_lookup.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace indexer_test {

// The real library model, with a record of the index pass's calls. A hook
// runs after each page is fetched, on the indexer thread.
class RecordingLibrary : public CModelLibrary {
 public:
  int GetNotIndexedCorpus(int local_id, std::vector<CorpusRecord>& records,
                          int page_size) override {
    int call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      page_sizes_.push_back(page_size);
      call = static_cast<int>(page_sizes_.size());
    }
    int n = CModelLibrary::GetNotIndexedCorpus(local_id, records, page_size);
    if (after_get) after_get(call);
    return n;
  }
  int EndGetNotIndexedCorpus(int local_id, int64_t index_time) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      end_times_.push_back(index_time);
    }
    return CModelLibrary::EndGetNotIndexedCorpus(local_id, index_time);
  }

  std::vector<int> PageSizes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return page_sizes_;
  }
  std::vector<int64_t> EndTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return end_times_;
  }
  void ClearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    page_sizes_.clear();
    end_times_.clear();
  }

  // Set before the indexer starts; `call` counts from 1.
  std::function<void(int call)> after_get;

 private:
  std::mutex mutex_;
  std::vector<int> page_sizes_;
  std::vector<int64_t> end_times_;
};

class IndexerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    CConnectionPool::CloseAllConn();
    SetWorkPath(dir_.path());
    CConnectionPool::InitialIn(dir_.path(), "42QVTessarin", 2);
    term_lib_ = AddLibrary("T", 1);
    sent_lib_ = AddLibrary("S", 2);
    ASSERT_GT(term_lib_, 0);
    ASSERT_GT(sent_lib_, 0);
    term_dir_ = dir_.Sub("term_indexes");
    sent_dir_ = dir_.Sub("sent_indexes");
    std::filesystem::create_directories(sent_dir_);
    datrie_ = datrie_dict_create(1 << 30, term_dir_.c_str());
    ASSERT_NE(datrie_, nullptr);
    ASSERT_EQ(datrie_dict_load(datrie_), 0);
    sent_indexer_ = CreateIndexer(tessarin::Utf8ToUtf16(sent_dir_).c_str(), u"01");
    ASSERT_NE(sent_indexer_, 0);
  }

  void TearDown() override {
    indexer_.reset();
    if (sent_indexer_) DestoryIndexer(sent_indexer_);
    datrie_dict_delete(datrie_);
    CConnectionPool::CloseAllConn();
    SetWorkPath("");
  }

  // A local library (own, new); its LocalID.
  int AddLibrary(const std::string& name, int type) {
    LibraryRecord r;
    r.LibraryName = name;
    r.LibraryType = type;
    return model_.AddLibrary(r, false, false) == 1 ? r.LocalID : -1;
  }

  static tessarin::CorpusKind KindOf(int type) { return type == 1 ? tessarin::CorpusKind::kTerm : tessarin::CorpusKind::kSent; }

  // Stores one entry as given (its LocalModifyTime included); its LocalID.
  int Put(int library, int type, const std::string& source, const std::string& target,
          int64_t local_modify_time, int status = 1) {
    CorpusRecord r;
    r.LibraryLocalID = library;
    r.Source = source;
    r.Target = target;
    r.Status = status;
    r.SyncStatus = 1;
    r.CreatorID = "u1";
    r.LocalModifyTime = local_modify_time;
    return tessarin::WithCorpusConn(KindOf(type), [&](CppSQLite3DB* db) {
      EXPECT_EQ(corpus_.CreateCorpus(db, r), 1);
      return static_cast<int>(db->LastRowId());
    });
  }

  // Adds `count` entries in one transaction, as a batch add does (all
  // stamped with the current time); their LocalIDs in order.
  std::vector<int> BatchPut(int library, int type, int count,
                            const std::function<std::string(int)>& source,
                            const std::function<std::string(int)>& target) {
    return model_test::BatchPutEntries(corpus_, library, type, count, source, target);
  }

  // Rewrites an entry as a sync update would: new texts, status and time.
  void Rewrite(int type, int local_id, const std::string& source, const std::string& target,
               int status, int64_t local_modify_time) {
    tessarin::WithCorpusConn(KindOf(type), [&](CppSQLite3DB* db) {
      CppSQLite3Statement s = db->Prepare(
          "update SyncData set Source = ?, Target = ?, Status = ?, LocalModifyTime = ? "
          "where LocalID = ?");
      s.BindText(1, source);
      s.BindText(2, target);
      s.BindInt(3, status);
      s.BindInt64(4, local_modify_time);
      s.BindInt(5, local_id);
      return s.Execute();
    });
  }

  int64_t StoredIndexTime(int library) {
    std::vector<LibraryRecord> rows;
    CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
    model_.SelectLibrary(db, "LocalID = ?", {int64_t{library}}, rows);
    CConnectionPool::ReleaseLibraryConn();
    return rows.size() == 1 ? rows[0].IndexTime : -1;
  }

  // A new indexer on the fixture's parts, not started.
  QVCLI_AGENT::CIndexer& NewIndexer() {
    indexer_.reset();
    indexer_ = std::make_unique<QVCLI_AGENT::CIndexer>(term_index_, sent_index_, queue_);
    indexer_->SetLibraryModel(&model_);
    if (clock_) indexer_->SetClock(clock_);
    return *indexer_;
  }

  // Runs `items` through a new indexer thread and stops it once it has
  // served them all.
  void Serve(std::initializer_list<std::any> items) {
    QVCLI_AGENT::CIndexer& indexer = NewIndexer();
    for (const std::any& item : items) indexer.PushMsg(item);
    indexer.PushMsg(std::string("quit"));
    ts_testing::LogCapture log;
    testing::internal::CaptureStdout();
    indexer.Start();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(WaitForLog(log, "indexer receive quit msg!"));
    indexer.WaitToQuit();
  }

  static bool WaitForLog(const ts_testing::LogCapture& log, const std::string& text) {
    for (int i = 0; i < 120000 && !log.Contains(text); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return log.Contains(text);
  }

  // Whether `text` holds a term of `library` that names the entry.
  bool TermFound(DatrieHandle dict, const std::string& text, int library, int local_id) {
    return index_test::TermFound(dict, text, library, local_id);
  }
  bool TermFound(const std::string& text, int local_id) {
    return TermFound(datrie_, text, term_lib_, local_id);
  }

  // Whether a query of `text` (folded, as the servant sends it) finds the
  // entry in the sentence index of `library`.
  bool SentFound(const std::string& text, int local_id, int library = 0) {
    return index_test::SentFound(sent_dir_, text, library == 0 ? sent_lib_ : library, local_id);
  }

  ts_testing::TempDir dir_;
  RecordingLibrary model_;
  CModelCorpus corpus_{&model_};
  int term_lib_ = 0, sent_lib_ = 0;
  std::string term_dir_, sent_dir_;
  // The indexes the indexer writes; the handles are the fixture's to
  // replace (the indexer reads them at every call).
  tessarin::TermIndex term_index_;
  tessarin::SentIndex sent_index_;
  DatrieHandle& datrie_ = term_index_.handle;
  SembritHandle& sent_indexer_ = sent_index_.handle;
  std::mutex& term_mutex_ = term_index_.mutex;
  CValueQueue queue_;
  QVCLI_AGENT::CIndexer::MsClock clock_;
  std::unique_ptr<QVCLI_AGENT::CIndexer> indexer_;
};

}  // namespace indexer_test
