/*
 * Refuses an entry with an empty text or with the texts of another live entry in its library, and
 * inserts rows. A refusal is logged here and returned as a code, 0 meaning no objection;
 * InsertCorpusRow runs neither check itself.
 */
#include "tessarin/model/corpus_rules.h"

#include <ctime>
#include <string>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/result_codes.h"
#include "tessarin/model/corpus_row.h"

namespace tessarin {

int64_t CorpusNow() { return static_cast<int64_t>(std::time(nullptr)); }

int CheckCorpusTexts(const CorpusRecord& record) {
  if (!record.Source.empty() && !record.Target.empty()) return 0;
  QV_LOG_ERROR << "Source or Target is empty!";
  return tessarin::kCorpusEmptyText;
}

int CheckSameCorpusText(CppSQLite3DB* db, const CorpusRecord& record, int exclude_local_id) {
  // The NOCASE collation of both columns makes the equality ignore ASCII case.
  static const std::string kLive =
      "select LocalID from SyncData where LibraryLocalID = ? and Source = ? and Target = ? and "
      "Status <> ?";
  // Without this an entry would clash with itself: changing entry 7 from "Cat" to "cat" under the
  // same target finds row 7.
  static const std::string kOthers = kLive + " and LocalID <> ?";
  CppSQLite3Statement s = db->Prepare(exclude_local_id ? kOthers : kLive);
  s.BindInt(1, record.LibraryLocalID);
  s.BindText(2, record.Source);
  s.BindText(3, record.Target);
  // Deleted rows stay in the table, so their texts may be entered again.
  s.BindInt(4, EntryState::kDeleted);
  if (exclude_local_id) s.BindInt(5, exclude_local_id);
  if (s.Query().AtEnd()) return 0;
  QV_LOG_ERROR << "Corpus src:" << record.Source << ",target:" << record.Target
               << ",lib_id:" << record.LibraryLocalID << " already exists in SQLite!";
  return tessarin::kCorpusSameText;
}

int LogNoCorpus(int local_id) {
  QV_LOG_ERROR << "Corpus " << local_id << " does not exist in SQLite!";
  return tessarin::kCorpusNotFound;
}

int InsertCorpusRow(CppSQLite3DB* db, const CorpusRecord& record) {
  // The record's LocalID is not written; SQLite assigns the row's id.
  CppSQLite3Statement s = db->Prepare(CorpusInsertSql());
  BindCorpusColumns(s, record);
  return s.Execute();
}

}  // namespace tessarin
