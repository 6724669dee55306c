// The agent's model of term and sentence entries over table SyncData.
//
// It holds no state of its own: callers make an instance where they need
// one, on the library model that keeps the libraries and their counts.
#pragma once

#include <bson/bson.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tessarin/common/result_codes.h"
#include "tessarin/model/corpus_conn_guard.h"
#include "tessarin/model/corpus_record.h"
#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/model_library.h"

class CModelCorpus {
 public:
  // Entry operations ask `library` whether a library is loaded and keep its
  // entry count; the process-wide library model unless told otherwise.
  explicit CModelCorpus(CModelLibrary* library = CModelLibrary::Instance()) : library_(library) {}

  // Local editing. The operations come in two layers: workers run on the
  // connection they are given; the Term and Sent wrappers take a connection
  // from the term or sentence pool (-200 at once when none is free), run
  // the worker and always give it back. Results are 1 or a count on
  // success, a negative code on failure; a database failure is logged and
  // returned as its storage code, with nothing of the operation stored.

  // Stamps the record new (1, 1) with the current times, adds it and raises
  // the library's count. 1 with the new LocalID in the record.
  int AddTermCorpus(CorpusRecord& record);
  int AddSentCorpus(CorpusRecord& record);
  // Adds the record as it is in one exclusive transaction, which also holds
  // the same-text test: -109 when the library is not loaded, -202 for an
  // empty text, -203 when a live entry of the library has the same texts
  // (ASCII letters compare without case), -204 when nothing was inserted.
  int AddCorpus(CppSQLite3DB* db, CorpusRecord& record);

  // Adds a batch of one library's records in one exclusive transaction and
  // raises its count by the number added. A record refused by the rules is
  // skipped; a database failure that ended the transaction ends the batch.
  // The number added; -109 when a record's library is not loaded, -205 when
  // nothing was added.
  int BatchAddTermCorpus(std::vector<CorpusRecord>& records);
  int BatchAddSentCorpus(std::vector<CorpusRecord>& records);
  int BatchAddCorpus(CppSQLite3DB* db, std::vector<CorpusRecord>& records);
  // The rules and the insert of AddCorpus without a transaction of its own
  // and without the library test; it never rolls back the caller's
  // transaction. The record's LocalID is left as it was.
  int CreateCorpus(CppSQLite3DB* db, const CorpusRecord& record);

  // Reads one entry; -211 when there is none (or it is marked deleted and
  // `include_deleted` is false).
  int GetTermCorpus(int local_id, CorpusRecord& record, bool include_deleted);
  int GetSentCorpus(int local_id, CorpusRecord& record, bool include_deleted);
  int GetCorpus(CppSQLite3DB* db, int local_id, CorpusRecord& record, bool include_deleted);
  // The library of an entry, deleted ones included; -211 when there is none.
  int GetCorpusLibraryID(CppSQLite3DB* db, int local_id, int& library_local_id);
  // Every row of the library, entries marked deleted included.
  int GetCorpusCount(CppSQLite3DB* db, int library_local_id);
  // Appends the rows of "select * from SyncData where " + `condition`, a
  // model-built text whose outside values are all "?" bound from `values`
  // in order (it may end in ordering and limit clauses). The number of rows
  // appended.
  int SelectCorpus(CppSQLite3DB* db, const std::string& condition,
                   const std::vector<tessarin::SqlValue>& values,
                   std::vector<CorpusRecord>& records);

  // Stamps the record modified (1, 2) with the current times and writes its
  // texts and LastModifyUserID; the stored fields that the change keeps are
  // read back into the record.
  int ModifyTermCorpus(CorpusRecord& record);
  int ModifySentCorpus(CorpusRecord& record);
  // -202, -203 as for the add; -211 when the entry belongs to another
  // library than the record's LibraryLocalID; -206 when there is no such
  // entry.
  int ModifyCorpusText(CppSQLite3DB* db, CorpusRecord& record);

  // Removes an entry of `library_local_id`: one that never reached the
  // platform is deleted, one that did is marked deleted (1, 16) until the
  // removal is committed. The library's count drops by one. -211 when the
  // entry belongs to another library, -207 when there is nothing to remove.
  int RemoveTermCorpus(int library_local_id, int local_id);
  int RemoveSentCorpus(int library_local_id, int local_id);
  int RemoveCorpus(CppSQLite3DB* db, int library_local_id, int local_id);
  // Marks a live entry deleted; the rows marked, or -207.
  int RemoveCorpusByLocalID(CppSQLite3DB* db, int local_id);

  // The most entries one pack takes.
  static constexpr int kPackSize = 1000;
  // The three packs of a commit: removed, changed and new entries.
  enum class Pack { kDel, kMod, kNew };

  // Single-entry calls to the platform; the local databases stay as they
  // are. 1 when the platform accepted the call, the call's refusal code
  // (-216, -217, -218) when it refused, -682 when the POST failed, -683 for
  // an empty reply, -681 for a reply without "result", "errno" and "msg".
  // A refusal because the sign-in expired (errno 4010) is also told to the
  // session notifier of the settings, when one is registered.
  int ServerAddCorpus(const std::string& library_id, const CorpusRecord& record);
  // As above; when the accepting reply names the new entry in "data" (an
  // object with the text "_id" and the decimal text "version"), `server_id`
  // and `version` receive them, else they stay empty and 0.
  int ServerAddCorpus(const std::string& library_id, const CorpusRecord& record,
                      std::string& server_id, int64_t& version);
  int ServerModifyCorpus(const std::string& library_id, const CorpusRecord& record);
  int ServerDelCorpus(const std::string& library_id, const std::string& server_id);

  // Sync packs: the library's entries to commit (SyncStatus 1) whose
  // LocalID is above `cursor`, in LocalID order, at most kPackSize, each
  // appended to `records` and to `doc` as an embedded document under its
  // position in the pack ("0", "1", ...). `cursor` moves to the highest
  // LocalID packed. The number packed, 0 when none; -110 / -111 when the
  // library is not loaded, a storage code when the selection failed, or
  // the pack's own code (-223, -222, -221) when `doc` could not take an
  // entry. Removed and changed entries of a library that the signed-in
  // user neither created nor manages are packed only when the user made
  // them; new entries only ever when the user made them.
  int SyncPackDelData(CppSQLite3DB* db, std::vector<CorpusRecord>& records, bson_t* doc,
                      int library_local_id, int& cursor);
  int SyncPackModData(CppSQLite3DB* db, std::vector<CorpusRecord>& records, bson_t* doc,
                      int library_local_id, int& cursor);
  int SyncPackNewData(CppSQLite3DB* db, std::vector<CorpusRecord>& records, bson_t* doc,
                      int library_local_id, int& cursor);
  // Appends records already selected to `doc` as the pack `pack` writes
  // them, under "0", "1", ... in order, for a batch sent in parts. The
  // number appended, or the pack's own code when `doc` took no more.
  int AppendPack(Pack pack, std::span<const CorpusRecord> records, const std::string& library_id,
                 bson_t* doc);

  // Reads one platform entry, a document of texts, into `record`; LocalID,
  // ExtInfo and SyncStatus stay as they were. 1; -112 when its library is
  // not loaded; -224 when a required key is missing or no text, or "_id"
  // is empty.
  int ParseBsonCorpus(const bson_t* item, CorpusRecord& record);

  // Rows by platform id. An empty id never matches: every entry not yet on
  // the platform has one. Deleted entries are found too.
  int GetCorpusByServerID(CppSQLite3DB* db, const std::string& server_id,
                          CorpusRecord& record);
  // Replaces `records` with the LocalID and ServerID of every live entry of
  // the record's library that has its texts under another platform id.
  int GetSameCorpus(CppSQLite3DB* db, const CorpusRecord& record,
                    std::vector<CorpusRecord>& records);
  // Stamp the record synced (2, 0) now, then CreateCorpus or ModifyCorpus.
  // A caller that has just made sure no live entry of the library holds the
  // record's texts passes `texts_unique`, and the same-text check is not
  // made a second time.
  int CreateCorpusFromServer(CppSQLite3DB* db, CorpusRecord& record, bool texts_unique = false);
  int ModifyCorpusFromServer(CppSQLite3DB* db, CorpusRecord& record);
  // Rewrites every column of the row of the record's LocalID under the
  // text rules of the add; -206 when there is no such row.
  int ModifyCorpus(CppSQLite3DB* db, const CorpusRecord& record);
  // Marks the live entries with the platform id deleted (1, 16); the rows
  // marked, or -207.
  int RemoveCorpusByServerID(CppSQLite3DB* db, const std::string& server_id);
  // Delete rows; the rows deleted, or -208.
  int DelCorpusByServerID(CppSQLite3DB* db, const std::string& server_id);
  int DelCorpusByLocalID(CppSQLite3DB* db, int local_id);
  // Write the platform's commit answers into one row; the rows changed, or
  // -206 when there is no such row.
  int UpdateCorpusCommitResult(CppSQLite3DB* db, int local_id, const std::string& server_id,
                               int64_t version, int sync_status, int status, int fail_reason);
  int UpdateCorpusCommitText(CppSQLite3DB* db, int local_id, const std::string& source,
                             const std::string& target, int sync_status, int status,
                             int fail_reason);
  int UpdateCorpusStatus(CppSQLite3DB* db, int local_id, int status);

  // The commit answers again, each written only while the row is still as
  // `sent`, the record the commit packed (same SyncStatus, Status and
  // texts, byte for byte): an entry changed or removed meanwhile keeps its
  // newer change for the next commit.
  //
  // An accepted insert or change: the row takes the platform's id and
  // version in any case, and is marked synced (2, 0, FailReason 0) only
  // while unchanged. 1 when marked synced, 0 when it changed since it was
  // packed, -206 when the row is gone (not logged: a removal of an entry
  // still new deletes it at once).
  int StoreCommitResult(CppSQLite3DB* db, const CorpusRecord& sent, const std::string& server_id,
                        int64_t version);
  // The platform's texts, synced, with its error in FailReason.
  int StoreCommitText(CppSQLite3DB* db, const CorpusRecord& sent, const std::string& source,
                      const std::string& target, int fail_reason);
  int StoreCommitStatus(CppSQLite3DB* db, const CorpusRecord& sent, int status);
  // Deletes the row. These three: the rows changed, 0 when it changed since.
  int DelCommitted(CppSQLite3DB* db, const CorpusRecord& sent);
  // An entry removed locally while the platform was creating it: the row
  // comes back under its own LocalID with the platform's id and version,
  // marked deleted (1, 16), so that the next commit removes the platform's
  // copy too. 1, or a storage code.
  int RestoreRemoved(CppSQLite3DB* db, const CorpusRecord& sent, const std::string& server_id,
                     int64_t version);
  // Set one column of a row; the rows changed, -206 when there is none.
  int UpdateCorpusVersion(CppSQLite3DB* db, int local_id, int64_t version);
  int UpdateCorpusFailReason(CppSQLite3DB* db, int local_id, int fail_reason);

  // Creates or completes the tables of an entry database and sets its schema
  // version to 1. Statements run one by one without a transaction, so a
  // failure keeps what ran before it; it is logged, and the version stays
  // unset so that the next start tries again.
  static void CreateTable(CppSQLite3DB* db);

 private:
  int InsertCorpus(CppSQLite3DB* db, const CorpusRecord& record, bool check_same);
  int AddPooled(tessarin::CorpusKind kind, CorpusRecord& record);
  int BatchAddPooled(tessarin::CorpusKind kind, std::vector<CorpusRecord>& records);
  // The shared body of the three packs.
  int SyncPack(CppSQLite3DB* db, std::vector<CorpusRecord>& records, bson_t* doc,
               int library_local_id, int& cursor, Pack pack);

  CModelLibrary* library_;
};
