// The agent's model of term and sentence entries over table SyncData.
//
// It holds no state of its own: callers make an instance where they need
// one, on the library model that keeps the libraries and their counts.
#pragma once

#include <string>
#include <vector>

#include "model/corpus_conn_guard.h"
#include "model/corpus_record.h"
#include "model/cppsqlite3.h"
#include "model/model_library.h"

class CModelCorpus {
 public:
  // The entry model's own result codes.
  static constexpr int kEmptyText = -202;
  static constexpr int kSameText = -203;
  static constexpr int kInsertFailed = -204;
  static constexpr int kBatchFailed = -205;
  static constexpr int kModifyFailed = -206;
  static constexpr int kRemoveFailed = -207;
  static constexpr int kNoCorpus = -211;
  // Asked of the library model.
  static constexpr int kLibraryNotLoaded = -109;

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
                   const std::vector<SqlValue>& values, std::vector<CorpusRecord>& records);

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

  // Creates or completes the tables of an entry database and sets its schema
  // version to 1. Statements run one by one without a transaction, so a
  // failure keeps what ran before it; it is logged, and the version stays
  // unset so that the next start tries again.
  static void CreateTable(CppSQLite3DB* db);

 private:
  int AddPooled(CorpusKind kind, CorpusRecord& record);
  int BatchAddPooled(CorpusKind kind, std::vector<CorpusRecord>& records);

  CModelLibrary* library_;
};
