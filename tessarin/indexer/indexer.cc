#include "tessarin/indexer/indexer.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "tessarin/common/log_guard.h"
#include "corvasse/textrules/utf_convert.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/index_text.h"
#include "tessarin/model/model_library.h"

namespace EntryState = tessarin::EntryState;

namespace QVCLI_AGENT {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The extra information that ties a term to its entry: "12_345".
std::string ExtInfo(int lib_id, int local_id) {
  return std::to_string(lib_id) + "_" + std::to_string(local_id);
}

}  // namespace

bool CIndexer::MayHoldTerm(const std::string& key) const {
  TermLookup lookup;
  return datrie_dict_exactsearch(datrie_, key.c_str(), &lookup) != 0;
}

CIndexer::CIndexer(std::mutex& term_index_mutex, std::mutex& sent_index_mutex,
                   CValueQueue& queue)
    : WorkerThread("CIndexer"),
      term_index_mutex_(term_index_mutex),
      sent_index_mutex_(sent_index_mutex),
      queue_(queue),
      library_(CModelLibrary::Instance()),
      clock_(SteadyMs) {}

CIndexer::~CIndexer() { WaitToQuit(); }

void CIndexer::PushMsg(std::any item) { queue_.Push(std::move(item)); }

void CIndexer::WaitToQuit() {
  QV_LOG_INFO << "CIndexer WaitToQuit...!";
  if (!IsRunning()) return;
  queue_.Push(std::string("quit"));
  SetQuitFlag();
  Join();
  SetRunning(false);
  queue_.Clear();
  QV_LOG_INFO << "CIndexer has quit!";
}

int CIndexer::NextBatchSize(int64_t count, int64_t elapsed_ms) {
  const int64_t size = count * 1000 / std::max<int64_t>(elapsed_ms, 1);
  if (size <= 0) return kFirstBatchSize;
  return static_cast<int>(std::min<int64_t>(size, kMaxBatchSize));
}

void CIndexer::run() {
  // Kept for the thread's life: the next pass of a kind starts at the size
  // that the last batch of that kind called for.
  BatchSizes sizes;
  for (;;) {
    std::any item = queue_.Pop();
    if (!Serve(item, sizes)) return;
  }
}

bool CIndexer::Serve(const std::any& item, BatchSizes& sizes) {
  if (const auto* p = std::any_cast<LibIndexParam>(&item)) {
    QV_LOG_INFO << "get index msg, libid:" << p->libId << " lib type:" << p->libType;
    return IndexLibrary(p->libId, p->libType, p->libType == 1 ? sizes.term : sizes.sent);
  }
  if (const auto* p = std::any_cast<DelTermParam>(&item)) {
    DeleteTerm(p->libId, p->localId, p->source, p->target);
    return true;
  }
  if (const auto* p = std::any_cast<DelSentParam>(&item)) {
    DeleteSent(p->libId, p->localId, p->source);
    return true;
  }
  if (const auto* p = std::any_cast<std::string>(&item); p && *p == "quit") {
    QV_LOG_INFO << "indexer receive quit msg!";
    return false;
  }
  return true;
}

bool CIndexer::QuitNow() {
  if (!QuitFlag()) return false;
  QV_LOG_INFO << "the index thread will exit!";
  return true;
}

bool CIndexer::IndexLibrary(int lib_id, int lib_type, int& batch_size) {
  int rc = library_->StartGetNotIndexedCorpus(lib_id, /*reread_index_second=*/true);
  if (rc < 0) {
    QV_LOG_ERROR << "StartGetNotIndexedCorpus error, ret:" << rc;
    return true;
  }
  const bool term = lib_type == 1;
  int64_t max_time = 0;
  std::vector<CorpusRecord> records;
  for (;;) {
    const int n = library_->GetNotIndexedCorpus(lib_id, records, batch_size);
    if (n < 0) QV_LOG_ERROR << "GetNotIndexedCorpus failed! ret=" << n;
    // Once the quit flag is up the pass is never ended: a batch it cut short
    // was not flushed, so the index time must stay where it was.
    if (QuitNow()) return false;
    if (n < 1) {
      rc = library_->EndGetNotIndexedCorpus(lib_id, max_time);
      if (rc < 0) QV_LOG_ERROR << "EndGetNotIndexedCorpus error, ret:" << rc;
      return true;
    }
    RunBatch(term, records, max_time, batch_size);
  }
}

void CIndexer::RunBatch(bool term, std::vector<CorpusRecord>& records, int64_t& max_time,
                        int& batch_size) {
  std::lock_guard<std::mutex> lock(term ? term_index_mutex_ : sent_index_mutex_);
  const int64_t count = static_cast<int64_t>(records.size());
  const int64_t start = clock_();
  const int rc = term ? BatchIndexTerm(records, max_time) : BatchIndexSent(records, max_time);
  if (rc != 0) {
    QV_LOG_ERROR << (term ? "BatchIndexTerm failed!" : "BatchIndexSent failed!");
    return;
  }
  batch_size = NextBatchSize(count, clock_() - start);
}

int CIndexer::BatchIndexTerm(std::vector<CorpusRecord>& records, int64_t& max_time) {
  const int rc = IndexTerms(records, max_time);
  records.clear();
  return rc;
}

int CIndexer::BatchIndexSent(std::vector<CorpusRecord>& records, int64_t& max_time) {
  bool removal_failed = false;
  const int rc = IndexSents(records, max_time, removal_failed);
  if (!removal_failed) records.clear();
  return rc;
}

template <typename IndexOne, typename Flush>
int CIndexer::Walk(const std::vector<CorpusRecord>& records, int64_t& max_time,
                   IndexOne&& index_one, Flush&& flush) {
  for (const CorpusRecord& r : records) {
    if (QuitNow()) return 0;
    if (!index_one(r)) return kBatchFailed;
    max_time = std::max(max_time, r.LocalModifyTime);
  }
  return flush() ? 0 : kBatchFailed;
}

int CIndexer::IndexTerms(const std::vector<CorpusRecord>& records, int64_t& max_time) {
  auto index_one = [this](const CorpusRecord& r) {
    const std::string ext = ExtInfo(r.LibraryLocalID, r.LocalID);
    for (const std::string* text : {&r.Source, &r.Target}) {
      const std::string key = tessarin::FoldedUtf8(*text);
      if (r.Status == EntryState::kDeleted) {
        // The removal also fails where the dictionary has no trie yet (a new
        // or a rebuilt one); a term it does not hold has nothing to remove.
        if (datrie_del_extinfo(datrie_, key.c_str(), ext.c_str()) < 0 && MayHoldTerm(key)) {
          QV_LOG_ERROR << "datrie_del_extinfo " << *text << " failed! extinfo:" << ext;
          return false;
        }
      } else if (datrie_dict_add(datrie_, key.c_str(), ext.c_str(), static_cast<int>(ext.size())) <
                 0) {
        QV_LOG_ERROR << "datrie_dict_add " << *text << " failed!";
        return false;
      }
    }
    return true;
  };
  auto flush = [this] {
    if (datrie_dict_flush(datrie_) >= 0) return true;
    QV_LOG_ERROR << "datrie_dict_flush failed!";
    return false;
  };
  return Walk(records, max_time, index_one, flush);
}

int CIndexer::IndexSents(const std::vector<CorpusRecord>& records, int64_t& max_time,
                         bool& removal_failed) {
  auto index_one = [&](const CorpusRecord& r) {
    const std::u16string lib = tessarin::Utf8ToUtf16(std::to_string(r.LibraryLocalID));
    const std::u16string local = tessarin::Utf8ToUtf16(std::to_string(r.LocalID));
    if (r.Status == EntryState::kDeleted) {
      if (DeleteSentIndex(sent_indexer_, lib.c_str(), local.c_str()) >= 0) return true;
      QV_LOG_ERROR << "DeleteSentIndex failed! library_local_id:" << r.LibraryLocalID
                   << " local_id:" << r.LocalID;
      removal_failed = true;
      return false;
    }
    for (const std::string* text : {&r.Source, &r.Target}) {
      const std::u16string folded = tessarin::FoldedUtf16(*text);
      if (IndexSent(sent_indexer_, 0, folded.c_str(), lib.c_str(), local.c_str()) == 0) {
        QV_LOG_ERROR << "IndexSent " << *text << " failed!";
        return false;
      }
    }
    return true;
  };
  auto flush = [this] {
    if (IndexFlush(sent_indexer_) >= 0) return true;
    QV_LOG_ERROR << "IndexFlush failed!";
    return false;
  };
  return Walk(records, max_time, index_one, flush);
}

void CIndexer::DeleteTerm(int lib_id, int local_id, const std::string& source,
                          const std::string& target) {
  const std::string ext = ExtInfo(lib_id, local_id);
  std::lock_guard<std::mutex> lock(term_index_mutex_);
  for (const std::string* text : {&source, &target}) {
    // Folded as the add folded it, so that the removal finds its key.
    const std::string key = tessarin::FoldedUtf8(*text);
    if (datrie_del_extinfo(datrie_, key.c_str(), ext.c_str()) < 0)
      QV_LOG_ERROR << "datrie_del_extinfo " << *text << " failed! extinfo:" << ext;
  }
  // No flush: the next flush by anybody saves the change.
}

void CIndexer::DeleteSent(int lib_id, int local_id, const std::string& source) {
  const std::u16string lib = tessarin::Utf8ToUtf16(std::to_string(lib_id));
  const std::u16string local = tessarin::Utf8ToUtf16(std::to_string(local_id));
  std::lock_guard<std::mutex> lock(sent_index_mutex_);
  if (DeleteSentIndex(sent_indexer_, lib.c_str(), local.c_str()) < 0) {
    QV_LOG_ERROR << "DeleteSentIndex failed! library_local_id:" << lib_id
                 << " local_id:" << local_id << " src:" << source;
  }
  if (IndexFlush(sent_indexer_) < 0) QV_LOG_ERROR << "IndexFlush failed!";
}

}  // namespace QVCLI_AGENT
