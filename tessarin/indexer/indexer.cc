/*
 * Runs one thread that takes items off a queue and applies them to the two indexes through the
 * index writers. A library item becomes a pass: pages of records are fetched from the model, each
 * page is walked and flushed under its index's mutex, and the highest modify time seen is handed
 * back to the model at the end. The size of a page follows from how long the last batch of its
 * kind took. The quit flag is looked at between records and between pages, so a stop doesn't wait
 * for a long pass.
 */
#include "tessarin/indexer/indexer.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/work_items.h"
#include "tessarin/indexer/index_writer.h"
#include "tessarin/model/model_library.h"

namespace EntryState = tessarin::EntryState;

namespace QVCLI_AGENT {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void LogTermRemovals(const std::vector<const std::string*>& failed, int lib_id, int local_id) {
  for (const std::string* text : failed)
    QV_LOG_ERROR << "datrie_del_extinfo " << *text
                 << " failed! extinfo:" << tessarin::TermExtInfo(lib_id, local_id);
}

}  // namespace

CIndexer::CIndexer(tessarin::TermIndex& term_index, tessarin::SentIndex& sent_index,
                   CValueQueue& queue)
    : WorkerThread("CIndexer"),
      term_index_(term_index),
      sent_index_(sent_index),
      queue_(queue),
      library_(CModelLibrary::Instance()),
      clock_(SteadyMs) {}

CIndexer::~CIndexer() {
  // A stop has asked already; only a worker still running is asked here.
  if (IsRunning()) WaitToQuit();
}

void CIndexer::PushMsg(std::any item) { queue_.Push(std::move(item)); }

void CIndexer::WaitToQuit() {
  QV_LOG_INFO << "CIndexer WaitToQuit...!";
  if (!IsRunning()) return;
  // The queued text wakes a thread that waits in Pop, and the flag stops one that is in the middle
  // of a pass; either alone would leave one of the two cases waiting.
  queue_.Push(std::string("quit"));
  SetQuitFlag();
  Join();
  SetRunning(false);
  // Only after the join, when the thread no longer pops. A thread that ended through the flag has
  // left "quit" in the queue, and this removes it with the rest.
  queue_.Clear();
  QV_LOG_INFO << "CIndexer has quit!";
}

// 1000 entries in 4000 ms give 1000 * 1000 / 4000 = 250. 3 entries in 4000 ms give 3000 / 4000 =
// 0, and a page of 0 would fetch nothing, hence the fallback. The lower bound of 1 ms also
// prevents a division by zero.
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

// The pointer form of any_cast answers null for another type instead of throwing, so the types can
// be tried in turn. The match is exact: "quit" must be queued as a std::string, not as a character
// pointer.
bool CIndexer::Serve(const std::any& item, BatchSizes& sizes) {
  if (const auto* p = std::any_cast<LibIndexParam>(&item)) {
    QV_LOG_INFO << "get index msg, libid:" << p->libId << " lib type:" << p->libType;
    // The size goes in by reference, so the pass updates the one that run() keeps. Any library
    // type other than 1 is handled as a sentence library.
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

// Logs each time it finds the flag set, so a single stop can write the line twice: once from the
// walk and once from the pass around it.
bool CIndexer::QuitNow() {
  if (!QuitFlag()) return false;
  QV_LOG_INFO << "the index thread will exit!";
  return true;
}

bool CIndexer::IndexLibrary(int lib_id, int lib_type, int& batch_size) {
  int rc = library_->StartGetNotIndexedCorpus(lib_id, /*reread_index_second=*/true);
  if (rc < 0) {
    QV_LOG_ERROR << "StartGetNotIndexedCorpus error, ret:" << rc;
    // True keeps the thread serving: a pass that cannot start costs only its own item.
    return true;
  }
  const bool term = lib_type == 1;
  int64_t max_time = 0;
  // Lives across the pages of a pass, because records kept after a failed sentence removal must
  // still be here when the next page is appended.
  std::vector<CorpusRecord> records;
  for (;;) {
    const int n = library_->GetNotIndexedCorpus(lib_id, records, batch_size);
    if (n < 0) QV_LOG_ERROR << "GetNotIndexedCorpus failed! ret=" << n;
    // Once the quit flag is up the pass is never ended: a batch it cut short
    // was not flushed, so the index time must stay where it was.
    if (QuitNow()) return false;
    if (n < 1) {
      EndPass(lib_id, term, max_time);
      return true;
    }
    RunBatch(term, records, max_time, batch_size);
  }
}

void CIndexer::EndPass(int lib_id, bool term, int64_t max_time) {
  int rc;
  if (term) {
    // Under the dictionary's mutex, so that no flush fails unseen between
    // the look and the record.
    std::lock_guard<std::mutex> lock(term_index_.mutex);
    // The flag may stem from a failed flush of any writer of this dictionary, not just of this
    // pass, so a pass whose own batches went well can still end with the lost mark.
    rc = library_->EndGetNotIndexedCorpus(
        lib_id, term_index_.unsaved ? CModelLibrary::kIndexTimeLost : max_time);
  } else {
    rc = library_->EndGetNotIndexedCorpus(lib_id, max_time);
  }
  if (rc < 0) QV_LOG_ERROR << "EndGetNotIndexedCorpus error, ret:" << rc;
}

void CIndexer::RunBatch(bool term, std::vector<CorpusRecord>& records, int64_t& max_time,
                        int& batch_size) {
  // Held for the whole batch with its flush. It is taken before the clock is read, so time spent
  // waiting for another holder does not shrink the next page.
  std::lock_guard<std::mutex> lock(term ? term_index_.mutex : sent_index_.mutex);
  const int64_t count = static_cast<int64_t>(records.size());
  const int64_t start = clock_();
  const int rc = term ? BatchIndexTerm(records, max_time) : BatchIndexSent(records, max_time);
  if (rc != 0) {
    QV_LOG_ERROR << (term ? "BatchIndexTerm failed!" : "BatchIndexSent failed!");
    // A failed batch says nothing about speed, so the size stays as it was.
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
  // An add or flush that fails does not set this flag, so those records are dropped like handled
  // ones.
  if (!removal_failed) records.clear();
  return rc;
}

// A quit returns 0 without a flush. That is no false success: the flag stays set, and IndexLibrary
// sees it after its next fetch and leaves before EndPass. The time is raised only after a record
// succeeded; from 60, records of 30, 70 and 50 give 70.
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
  tessarin::TermWriter writer(term_index_, *library_);
  auto index_one = [&](const CorpusRecord& r) {
    if (r.Status != EntryState::kDeleted) return writer.Add(r) == 0;
    std::vector<const std::string*> failed;
    // Lenient, because a new or rebuilt dictionary may never have held the texts of a deleted
    // entry, and refusing those would fail the batch.
    const int rc = writer.Remove(r, tessarin::TermWriter::Removal::kLenient, &failed);
    LogTermRemovals(failed, r.LibraryLocalID, r.LocalID);
    return rc == 0;
  };
  return Walk(records, max_time, index_one, [&] { return writer.Flush() == 0; });
}

int CIndexer::IndexSents(const std::vector<CorpusRecord>& records, int64_t& max_time,
                         bool& removal_failed) {
  tessarin::SentWriter writer(sent_index_);
  auto index_one = [&](const CorpusRecord& r) {
    if (r.Status != EntryState::kDeleted) return writer.Add(r) == 0;
    if (writer.Remove(r) == 0) return true;
    QV_LOG_ERROR << "DeleteSentIndex failed! library_local_id:" << r.LibraryLocalID
                 << " local_id:" << r.LocalID;
    // Tells the caller which kind of failure it was, since the result is kBatchFailed for a
    // refused add or flush too.
    removal_failed = true;
    return false;
  };
  return Walk(records, max_time, index_one, [&] { return writer.Flush() == 0; });
}

void CIndexer::DeleteTerm(int lib_id, int local_id, const std::string& source,
                          const std::string& target) {
  // A record made up for the writer, filled with just the fields that a term removal reads. It
  // must outlive `failed`, which points at its texts.
  CorpusRecord entry;
  entry.LibraryLocalID = lib_id;
  entry.LocalID = local_id;
  entry.Source = source;
  entry.Target = target;
  std::vector<const std::string*> failed;
  std::lock_guard<std::mutex> lock(term_index_.mutex);
  tessarin::TermWriter(term_index_, *library_)
      .Remove(entry, tessarin::TermWriter::Removal::kStrict, &failed);
  LogTermRemovals(failed, lib_id, local_id);
  // No flush: the next flush by anybody saves the change.
}

void CIndexer::DeleteSent(int lib_id, int local_id, const std::string& source) {
  // The texts stay empty, because a sentence is removed by its ids alone.
  CorpusRecord entry;
  entry.LibraryLocalID = lib_id;
  entry.LocalID = local_id;
  tessarin::SentWriter writer(sent_index_);
  std::lock_guard<std::mutex> lock(sent_index_.mutex);
  if (writer.Remove(entry) != 0) {
    QV_LOG_ERROR << "DeleteSentIndex failed! library_local_id:" << lib_id
                 << " local_id:" << local_id << " src:" << source;
  }
  // Runs under the same lock and also after a failed removal, so changes that others left
  // unflushed are saved as well.
  writer.Flush();
}

}  // namespace QVCLI_AGENT
