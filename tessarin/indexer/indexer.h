// The indexer thread: brings the signed-in user's term dictionary (Dorvane)
// and sentence index (Sembrit) up to date with the entry databases.
//
// It serves its queue one item at a time:
//   LibIndexParam  a pass over the library's entries not yet indexed, in
//                  batches sized so that one batch holds an index mutex for
//                  about a second;
//   DelTermParam   removal of one term entry's two texts (no flush);
//   DelSentParam   removal of one sentence entry (always flushed);
//   "quit"         ends the thread; any other item is dropped.
// What an entry leaves in each index is the index writer's
// (index_writer.h), which the servant's own index changes use too.
//
// The two indexes with their mutexes belong to whoever made the indexer
// (the user environment), which takes the same mutex around its own index
// changes. Their handles are set before Start and outlive the thread.
// Errors are logged and never end the thread; only the quit flag and
// "quit" do. A term pass that ends while the dictionary is unsaved (its
// last flush failed) leaves its library marked for a whole new pass.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "dorvane.h"
#include "sembrit.h"
#include "tessarin/common/msg_queue.h"
#include "tessarin/common/worker_thread.h"
#include "tessarin/indexer/index_writer.h"
#include "tessarin/model/corpus_record.h"

class CModelLibrary;

namespace QVCLI_AGENT {

class CIndexer : public tessarin::WorkerThread {
 public:
  // Result of the batch calls besides 0.
  static constexpr int kBatchFailed = -1;
  // Page size of the first batch of each kind.
  static constexpr int kFirstBatchSize = 1000;
  // No batch is larger, however fast the last one was.
  static constexpr int kMaxBatchSize = 10000;

  // Milliseconds of a steady clock; it times each batch.
  using MsClock = std::function<int64_t()>;

  // The indexes and the queue belong to the caller and outlive the thread.
  CIndexer(tessarin::TermIndex& term_index, tessarin::SentIndex& sent_index, CValueQueue& queue);
  ~CIndexer() override;
  // The library model whose index pass the thread runs; the process-wide one
  // unless told otherwise. Set before Start.
  void SetLibraryModel(CModelLibrary* model) { library_ = model; }
  // Replaces the clock that times batches. Set before Start.
  void SetClock(MsClock clock) { clock_ = std::move(clock); }

  // Queues an item for the thread, from any thread, running or not.
  void PushMsg(std::any item);
  // Logs "CIndexer WaitToQuit...!"; when the thread runs: queues "quit",
  // sets the quit flag, joins, clears the running flag, drops whatever is
  // still queued and logs "CIndexer has quit!".
  void WaitToQuit();

  // One batch into the term dictionary or the sentence index, then one
  // flush. `max_time` is raised to the highest LocalModifyTime handled.
  // 0, or kBatchFailed at the first failing call (records handled before it
  // keep their effect; nothing is flushed). The quit flag stops the batch
  // before the next record, unflushed, with 0. `records` is emptied, except
  // when a removal failed in BatchIndexSent: then the next page is appended
  // to the same records and they are walked again.
  int BatchIndexTerm(std::vector<CorpusRecord>& records, int64_t& max_time);
  int BatchIndexSent(std::vector<CorpusRecord>& records, int64_t& max_time);

  // The page size after a batch of `count` entries that took `elapsed_ms`
  // (0 counts as 1): what the batch would have done in one second, computed
  // in 64 bits and capped at kMaxBatchSize; 0 gives kFirstBatchSize.
  static int NextBatchSize(int64_t count, int64_t elapsed_ms);

 protected:
  void run() override;

 private:
  struct BatchSizes {
    int term = kFirstBatchSize;
    int sent = kFirstBatchSize;
  };
  // Serves one popped item; false when the thread is to end.
  bool Serve(const std::any& item, BatchSizes& sizes);
  // One library pass; false when the quit flag ended it (and the thread).
  bool IndexLibrary(int lib_id, int lib_type, int& batch_size);
  // One batch under its index mutex, then the next batch size.
  void RunBatch(bool term, std::vector<CorpusRecord>& records, int64_t& max_time,
                int& batch_size);
  // The walk of both batch calls: `index_one` per record (false ends the
  // batch with kBatchFailed) until the quit flag, then `flush`.
  template <typename IndexOne, typename Flush>
  int Walk(const std::vector<CorpusRecord>& records, int64_t& max_time, IndexOne&& index_one,
           Flush&& flush);
  // The walks of the two batch calls; they leave `records` as they are.
  int IndexTerms(const std::vector<CorpusRecord>& records, int64_t& max_time);
  int IndexSents(const std::vector<CorpusRecord>& records, int64_t& max_time,
                 bool& removal_failed);
  // Records the end of a pass: its index time, or for a term pass while
  // the dictionary is unsaved, the mark of a lost index.
  void EndPass(int lib_id, bool term, int64_t max_time);
  void DeleteTerm(int lib_id, int local_id, const std::string& source,
                  const std::string& target);
  void DeleteSent(int lib_id, int local_id, const std::string& source);
  // Logs that the thread stops for the quit flag and answers true when set.
  bool QuitNow();

  tessarin::TermIndex& term_index_;
  tessarin::SentIndex& sent_index_;
  CValueQueue& queue_;
  CModelLibrary* library_;
  MsClock clock_;
};

}  // namespace QVCLI_AGENT
