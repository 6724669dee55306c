/*
 * Derives the definition of table SyncData, its insert, select and update statements, and the
 * binding and reading of a CorpusRecord from one column list. Names, placeholders and bound values
 * follow that list's order, so statements and BindCorpusColumns stay in step when it changes. Each
 * SQL text is built at its first use and then shared.
 */
#include "tessarin/model/corpus_row.h"

#include <iterator>

namespace tessarin {

namespace {

using column_map::I32;
using column_map::I64;
using column_map::Text;
// Times are stored as 64 bits but read back as 32-bit values.
using column_map::Time32;
using Column = column_map::Column<CorpusRecord>;

// SQLite does not enforce the 40, so longer texts are stored whole.
constexpr char kId[] = "VARCHAR(40) DEFAULT ''";
// Texts that the same-text rule compares without ASCII case.
constexpr char kNoCase[] = "TEXT DEFAULT '' COLLATE NOCASE";
constexpr char kZero[] = "INTEGER DEFAULT 0";
// Applies when an insert omits the column; CorpusInsertSql names them all, so a new CorpusRecord
// stores its own 0 in SyncStatus and Status.
constexpr char kOne[] = "INTEGER DEFAULT 1";

// The columns that a change of an entry's texts leaves as they are and
// reads back into the record.
constexpr unsigned kKeptByTextChange = 1;
// The seven columns after LocalID without this tag are absent from CorpusKeptByTextChangeSql, so
// reading its row into a record leaves the new texts and states set there untouched.
constexpr unsigned kKept = kKeptByTextChange;

// Every column of SyncData, in table order; LocalID first.
constexpr Column kColumns[] = {
    I32("LocalID", &CorpusRecord::LocalID, "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Text("ServerID", &CorpusRecord::ServerID, kId, kKept),
    I32("LibraryLocalID", &CorpusRecord::LibraryLocalID, kZero, kKept),
    Text("Source", &CorpusRecord::Source, kNoCase),
    Text("Target", &CorpusRecord::Target, kNoCase),
    I32("Level", &CorpusRecord::Level, kZero, kKept),
    Text("ExtInfo", &CorpusRecord::ExtInfo, kId, kKept),
    Text("CreatorID", &CorpusRecord::CreatorID, kId, kKept),
    Time32("CreateTime", &CorpusRecord::CreateTime, kZero, kKept),
    Text("LastModifyUserID", &CorpusRecord::LastModifyUserID, kId),
    Time32("LastModifyTime", &CorpusRecord::LastModifyTime, kZero),
    Text("CheckUserID", &CorpusRecord::CheckUserID, kId, kKept),
    Time32("CheckTime", &CorpusRecord::CheckTime, kZero, kKept),
    Time32("DeleteTime", &CorpusRecord::DeleteTime, kZero, kKept),
    Time32("RecoverTime", &CorpusRecord::RecoverTime, kZero, kKept),
    I64("Version", &CorpusRecord::Version, kZero, kKept),
    I32("SyncStatus", &CorpusRecord::SyncStatus, kOne),
    I32("Status", &CorpusRecord::Status, kOne),
    I32("FailReason", &CorpusRecord::FailReason, kZero, kKept),
    Time32("LocalModifyTime", &CorpusRecord::LocalModifyTime, kZero),
};
static_assert(std::size(kColumns) == 20);

}  // namespace

std::span<const Column> CorpusColumns() { return kColumns; }

const std::string& CorpusTableSql() {
  // A table that already exists is left alone, so a column added to the list does not reach it
  // through this statement.
  static const std::string sql = column_map::CreateTableSql<CorpusRecord>("SyncData", kColumns);
  return sql;
}

const std::string& CorpusInsertSql() {
  static const std::string sql = column_map::InsertSql<CorpusRecord>("SyncData", kColumns);
  return sql;
}

const std::string& CorpusInsertWithIdSql() {
  // NameList skips LocalID, so it is put in front by hand; BindCorpusColumns must then start at 2.
  static const std::string sql = "insert into SyncData (LocalID, " +
                                 column_map::NameList<CorpusRecord>(kColumns) + ") values (?, " +
                                 column_map::Placeholders<CorpusRecord>(kColumns) + ")";
  return sql;
}

const std::string& CorpusKeptByTextChangeSql() {
  static const std::string sql = "select " +
                                 column_map::NameList<CorpusRecord>(kColumns, kKeptByTextChange) +
                                 " from SyncData where LocalID = ?";
  return sql;
}

const std::string& CorpusUpdateSql() {
  static const std::string sql = column_map::UpdateSql<CorpusRecord>("SyncData", kColumns);
  return sql;
}

// Starting at 1, the nineteen columns take 1 to 19 and the result is 20, where CorpusUpdateSql
// expects the LocalID.
int BindCorpusColumns(CppSQLite3Statement& stmt, const CorpusRecord& r, int first) {
  return column_map::BindAfterLocalID<CorpusRecord>(kColumns, stmt, r, first);
}

void ReadCorpusRow(const CppSQLite3Query& q, CorpusRecord& r) {
  column_map::ReadRow<CorpusRecord>(kColumns, q, r);
}

}  // namespace tessarin
