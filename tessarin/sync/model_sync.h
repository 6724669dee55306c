// The sync model: brings one library of the signed-in user in step with the
// platform. DoSync runs the update (the platform's changes since the
// library's last fetched version, page by page, into the entry database and
// the indexes) and then the commit (the local changes, in batches, with the
// platform's answers written back).
//
// Both directions exchange zipped BSON documents through one 5 MiB work
// buffer that the object keeps for its life. Only the synchroniser thread
// uses an object; it passes the entry model and the entry connection that
// it holds for the whole sync.
//
//   CModelSync sync(sync_queue);
//   CModelCorpus corpus;
//   bool ok = sync.DoSync(corpus, lib_id, lib_type, conn, /*manual=*/true);
//
// A sync gives up at its next check when the stop flag of the settings is
// set, and a timed sync (manual false) also when a manual request stands at
// the front of the sync queue.
#pragma once

#include <bson/bson.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessarin/common/msg_queue.h"
#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/sync/zipped_bson.h"

namespace tessarin {
struct CommitAnswer;
}

class CModelSync {
 public:
  // The size of the work buffer: the largest reply that unzips, the largest
  // request that compresses.
  static constexpr size_t kBufferSize = 5u << 20;
  // Entries per update page.
  static constexpr int kPageSize = 1000;
  // Kinds of commit answers (DealCommitItem).
  static constexpr int kInsert = 1;
  static constexpr int kModify = 2;
  static constexpr int kDelete = 3;

  // Pause between update pages; the real sleep unless replaced.
  using Sleeper = std::function<void(std::chrono::milliseconds)>;
  // Where index work goes (LibIndexParam, DelTermParam, DelSentParam): the
  // user environment's indexer, by way of the synchroniser. While none is
  // set the work is dropped with a warning; the next index pass of the
  // library picks up what it would have done.
  using IndexPoster = std::function<void(std::any item)>;

  // `sync_queue` is only looked at (IsFrontPriority).
  explicit CModelSync(CTextQueue& sync_queue, CModelLibrary* library = CModelLibrary::Instance());
  CModelSync(const CModelSync&) = delete;
  CModelSync& operator=(const CModelSync&) = delete;

  // Fetches and applies the platform's changes page by page. False when it
  // was interrupted or a page failed; pages applied before stay, and the
  // library's fetched-version mark stands after the last of them.
  virtual bool DoUpdate(CModelCorpus& entry_model, int lib_id, int lib_type,
                        CppSQLite3DB* connection, bool manual);
  // Sends the local changes in batches of up to 1000 removed, changed and
  // new entries each and applies the answers. True when every batch went
  // out; a batch whose reply could not be applied leaves its entries to the
  // next sync. False when interrupted, when a pack or a POST failed, when a
  // batch was too large for the work buffer (it is skipped, and the later
  // batches still go), or after the single-entry fallback for a reply that
  // does not unzip.
  virtual bool DoCommit(CModelCorpus& entry_model, int lib_id, int lib_type,
                        CppSQLite3DB* connection, bool manual);
  // DoUpdate, then DoCommit; true when both succeed.
  virtual bool DoSync(CModelCorpus& entry_model, int lib_id, int lib_type,
                      CppSQLite3DB* connection, bool manual);
  // Whether the sync queue's front request is a manual one.
  virtual bool IsFrontPriority();
  virtual ~CModelSync();

  // Applies one unzipped commit reply: the number of answers with code 0;
  // -226 without a document, -228 when refused or malformed.
  virtual int DealCommitResponse(const bson_t* document, CModelCorpus& entry_model,
                                 CppSQLite3DB* connection, int lib_id);
  // Applies the answers of one kind (`items`, an iterator on the array) to
  // the rows of library `lib_id`; the number with code 0. `count_delta` is
  // lowered by the live entries the answers removed.
  virtual int DealCommitItem(const bson_iter_t& items, CModelCorpus& entry_model,
                             CppSQLite3DB* connection, int lib_id, int kind, int& count_delta);
  // Applies one unzipped update page to library `lib_id` as a whole: the
  // number of entries handled, or -226 without a document, -227 when the
  // page was refused, malformed or not stored (then nothing of it is kept
  // and `highest_version` is as it was). `highest_version` rises to the
  // highest version applied.
  virtual int DealUpdateResponse(const bson_t* document, int lib_id, int lib_type,
                                 int64_t& highest_version, CModelCorpus& entry_model,
                                 CppSQLite3DB* connection);

  void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
  void SetIndexPoster(IndexPoster poster) { index_poster_ = std::move(poster); }

 private:
  // One page of the update: the request, the unzip and the apply. 0 with
  // the number handled in `count`, or -1 after logging why the update ends.
  int FetchPage(CModelCorpus& entry_model, int lib_id, int lib_type, CppSQLite3DB* connection,
                int64_t max_version, int64_t& highest, int& count);
  // Whether the update or commit of `lib_id` has to give up now.
  bool Interrupted(int lib_id, bool manual);

  // The last local id packed of each kind.
  struct CommitCursors {
    int removed = 0;
    int modified = 0;
    int added = 0;
  };
  // How a commit batch ended.
  enum class BatchEnd {
    kNothingLeft,  // the packs were empty: the commit is done
    kNext,         // sent (its reply applied or not): on to the next batch
    kNotSent,      // the request could not be built: its entries stay
    kEnd,          // the commit ends with false
  };
  BatchEnd CommitBatch(CModelCorpus& entry_model, int lib_id, int lib_type, CppSQLite3DB* connection,
                  CommitCursors& cursors);
  // Sends the zipped request and applies its reply; false when the commit
  // ends.
  struct CommitPacks;
  bool SendBatch(CModelCorpus& entry_model, int lib_id, int lib_type, CppSQLite3DB* connection,
                 const CommitPacks& packs, size_t zipped_size);
  // The single-entry calls for a batch whose reply did not unzip.
  void CommitOneByOne(CppSQLite3DB* connection, int lib_id, const CommitPacks& packs);

  // Where a commit answer is applied.
  struct AnsweredRow {
    CModelCorpus& entry_model;
    CppSQLite3DB* connection;
    int lib_id;
    int lib_type;
    int kind;
  };
  // Applies one answer; true when it counts as committed (code 0).
  bool ApplyAnswer(const tessarin::CommitAnswer& answer, const AnsweredRow& at,
                   int& count_delta);
  void DropAnswered(const CorpusRecord& row, const AnsweredRow& at, int& count_delta);
  void TakePlatformTexts(const CorpusRecord& row, const tessarin::CommitAnswer& answer,
                         const AnsweredRow& at);
  // Notes a model result of the answers; a database failure fails them.
  int NoteCommit(int rc);

  void PostIndex(std::any item);

  CTextQueue& sync_queue_;
  CModelLibrary* library_;
  tessarin::CWorkBuffer buffer_;
  Sleeper sleeper_;
  IndexPoster index_poster_;
  // State of the commit answers being applied: their index work, posted
  // once they are stored; whether an entry took new texts, so that the
  // batch ends with an index pass; whether the database failed.
  std::vector<std::any> pending_index_;
  bool reindex_ = false;
  bool commit_db_failed_ = false;
};
