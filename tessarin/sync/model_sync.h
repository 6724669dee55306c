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
#include "tessarin/sync/commit_packs.h"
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
  static constexpr int kInsert = tessarin::CommitPacks::kInsert;
  static constexpr int kModify = tessarin::CommitPacks::kModify;
  static constexpr int kDelete = tessarin::CommitPacks::kDelete;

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
  // new entries each and applies the answers. A batch too large for the
  // work buffer goes in parts; an entry too large for any request stays
  // unsent, with kSyncEntryTooLarge in its FailReason. True when every
  // batch went out; a batch whose reply could not be applied leaves its
  // entries to the next sync. False when interrupted, when a pack or a POST
  // failed, when a request could not be built, or after the single-entry
  // fallback for a reply that does not unzip.
  virtual bool DoCommit(CModelCorpus& entry_model, int lib_id, int lib_type,
                        CppSQLite3DB* connection, bool manual);
  // DoUpdate, then DoCommit; true when both succeed. A `lib_type` other
  // than the library's own is refused (false) before anything is fetched.
  virtual bool DoSync(CModelCorpus& entry_model, int lib_id, int lib_type,
                      CppSQLite3DB* connection, bool manual);
  // Whether the sync queue's front request is a manual one.
  virtual bool IsFrontPriority();
  // Whether the last DoSync that ended false gave up for the stop flag or
  // a manual request in front, which is no failure.
  bool CutShort() const { return cut_short_; }
  virtual ~CModelSync();

  // Applies one unzipped commit reply: the number of answers with code 0;
  // -226 without a document, -228 when refused or malformed. Within a
  // commit an answer is written only onto the row as the batch packed it
  // (an entry changed meanwhile keeps its change for the next commit), and
  // an answer for an entry the batch did not send is ignored; called on its
  // own, the answers take the rows as they are.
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
  // the number handled in `count`, or kSyncUpdateFailed after logging why
  // the update ends.
  int FetchPage(CModelCorpus& entry_model, int lib_id, int lib_type, CppSQLite3DB* connection,
                int64_t max_version, int64_t& highest, int& count);
  // Whether the update or commit of `lib_id` has to give up now.
  bool Interrupted(int lib_id, bool manual);
  // Logs why DoSync of `lib_id` ends early: `failure`, or that it was cut
  // short; false.
  bool EndedEarly(int lib_id, const char* failure);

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
  BatchEnd CommitBatch(CModelCorpus& entry_model, int lib_id, int lib_type,
                       CppSQLite3DB* connection, CommitCursors& cursors);
  // Sends the packs as one request, or in halves, down to single entries,
  // while they do not fit the work buffer; an entry that alone does not
  // fit is left out.
  BatchEnd CommitPart(CModelCorpus& entry_model, int lib_id, int lib_type, CppSQLite3DB* connection,
                      const tessarin::CommitPacks& packs);
  // The first and the second half of the entries of `packs`, removed ones
  // first, each with its documents; false when they cannot be built.
  bool Halve(CModelCorpus& entry_model, int lib_id, const tessarin::CommitPacks& packs,
             tessarin::CommitPacks (&halves)[2]);
  // Marks the entry of `packs` too large (FailReason) and says so, once.
  void LeaveOut(CModelCorpus& entry_model, CppSQLite3DB* connection, int lib_id,
                const tessarin::CommitPacks& packs, size_t request_size);
  // Sends the zipped request and applies its reply; false when the commit
  // ends.
  bool SendBatch(CModelCorpus& entry_model, int lib_id, int lib_type, CppSQLite3DB* connection,
                 const tessarin::CommitPacks& packs, size_t zipped_size);
  // The single-entry calls for a batch whose reply did not unzip.
  void CommitOneByOne(CppSQLite3DB* connection, int lib_id, const tessarin::CommitPacks& packs);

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
  // The entry as the batch sent it (within a commit), else as it is; false
  // when the answer names none of the library.
  bool FindSent(const tessarin::CommitAnswer& answer, const AnsweredRow& at, CorpusRecord& sent);
  void StoreAccepted(const CorpusRecord& sent, const tessarin::CommitAnswer& answer,
                     const AnsweredRow& at);
  void DropAnswered(const CorpusRecord& sent, const AnsweredRow& at, int& count_delta);
  void TakePlatformTexts(const CorpusRecord& sent, const tessarin::CommitAnswer& answer,
                         const AnsweredRow& at);
  // Notes a model result of the answers; a database failure fails them.
  int NoteCommit(int rc);

  void PostIndex(std::any item);

  CTextQueue& sync_queue_;
  CModelLibrary* library_;
  // When the update page being applied was asked for; local changes since
  // then are kept over the platform's (INT64_MAX: none).
  int64_t page_asked_ = INT64_MAX;
  tessarin::CWorkBuffer buffer_;
  Sleeper sleeper_;
  IndexPoster index_poster_;
  // State of the commit answers being applied: the batch they answer; their
  // index work, posted once they are stored; whether an entry took new
  // texts, so that the batch ends with an index pass; whether the database
  // failed.
  const tessarin::CommitPacks* sent_ = nullptr;
  std::vector<std::any> pending_index_;
  bool reindex_ = false;
  bool commit_db_failed_ = false;
  bool cut_short_ = false;
};
