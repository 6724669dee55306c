/*
 * Describes table Library once, as a list of columns tied to LibraryRecord fields, and derives
 * from it the SQL texts, the binding of parameters, the reading of rows and the copying of fields.
 * Because all of these walk the same list, texts and bindings stay in step. The kPlatform tag
 * selects the columns that a modify writes and a platform copy takes over. LocalID is the row's
 * key and is handled apart from the others.
 */
#include "tessarin/model/library_row.h"

#include <iterator>

namespace tessarin {

namespace {

using column_map::I32;
using column_map::I64;
using column_map::Text;
using Column = column_map::Column<LibraryRecord>;

// The fields that the platform's library record carries and a modify writes.
constexpr unsigned kPlatform = 1;

// Table defaults apply to an insert that leaves the column out. They differ from a new record's
// values: OwnerType is 1 in the table but 0 in the record.
constexpr char kText[] = "VARCHAR(40) DEFAULT ''";
constexpr char kZero[] = "INTEGER DEFAULT 0";
constexpr char kOne[] = "INTEGER DEFAULT 1";

// Count is atomic in the record.
constexpr Column CountColumn() {
  // The column carries no kPlatform tag, so a modify or a platform copy leaves Count as it is.
  Column c{"Count", Column::Kind::kCustom, kZero};
  c.bind = [](CppSQLite3Statement& stmt, int index, const LibraryRecord& r) {
    stmt.BindInt(index, r.Count.load());
  };
  c.read = [](const CppSQLite3Query& q, int index, LibraryRecord& r) {
    // A NULL count reads as 0.
    r.Count = q.GetInt(index, 0);
  };
  c.copy = [](const LibraryRecord& from, LibraryRecord& to) { to.Count = from.Count; };
  return c;
}

// Every column of table Library, in table order.
constexpr Column kColumns[] = {
    I32("LocalID", &LibraryRecord::LocalID, "INTEGER PRIMARY KEY AUTOINCREMENT"),
    Text("LibraryID", &LibraryRecord::LibraryID, kText, kPlatform),
    Text("LibraryName", &LibraryRecord::LibraryName, "VARCHAR(40) COLLATE NOCASE", kPlatform),
    I32("SrcLangID", &LibraryRecord::SrcLangID, "INTEGER DEFAULT 2", kPlatform),
    I32("TarLangID", &LibraryRecord::TarLangID, kOne, kPlatform),
    Text("Labels", &LibraryRecord::Labels, kText, kPlatform),
    Text("Explain", &LibraryRecord::Explain, kText, kPlatform),
    I32("OwnerType", &LibraryRecord::OwnerType, kOne, kPlatform),
    Text("OwnerID", &LibraryRecord::OwnerID, kText, kPlatform),
    Text("CreatorID", &LibraryRecord::CreatorID, kText, kPlatform),
    I64("CreateTime", &LibraryRecord::CreateTime, kZero, kPlatform),
    Text("LastModifyUserID", &LibraryRecord::LastModifyUserID, kText, kPlatform),
    I64("LastModifyTime", &LibraryRecord::LastModifyTime, kZero, kPlatform),
    I32("Shared", &LibraryRecord::Shared, kZero, kPlatform),
    I64("SharedTime", &LibraryRecord::SharedTime, kZero, kPlatform),
    I32("SharedHot", &LibraryRecord::SharedHot, kZero, kPlatform),
    I32("SharedScore", &LibraryRecord::SharedScore, kZero, kPlatform),
    I64("DeleteTime", &LibraryRecord::DeleteTime, kZero),
    I64("RecoverTime", &LibraryRecord::RecoverTime, kZero),
    I64("CollectTime", &LibraryRecord::CollectTime, kZero),
    I32("LibraryType", &LibraryRecord::LibraryType, kOne, kPlatform),
    I32("LibraryClass", &LibraryRecord::LibraryClass, kOne, kPlatform),
    I64("Version", &LibraryRecord::Version, kZero, kPlatform),
    I32("SyncStatus", &LibraryRecord::SyncStatus, kOne, kPlatform),
    I32("Status", &LibraryRecord::Status, kOne, kPlatform),
    I64("LastUpdateVersion", &LibraryRecord::LastUpdateVersion, kZero),
    I32("FailReason", &LibraryRecord::FailReason, kZero),
    Text("FilePath", &LibraryRecord::FilePath, kText),
    Text("ManagerUserID", &LibraryRecord::ManagerUserID, kText, kPlatform),
    CountColumn(),
    Text("CateName", &LibraryRecord::CateName, kText, kPlatform),
    Text("PrivateMemo", &LibraryRecord::PrivateMemo, kText, kPlatform),
    I64("IndexTime", &LibraryRecord::IndexTime, kZero),
};
// Fails the build when a column is added or dropped without updating this number. It checks the
// count, not the order.
static_assert(std::size(kColumns) == 33);

constexpr int PlatformFieldCount() {
  int n = 0;
  for (const Column& c : kColumns) n += c.tags & kPlatform ? 1 : 0;
  return n;
}
// Guards the tags: a new platform field without its tag, or a local one with it, changes the sum.
// The nine untagged columns are LocalID, DeleteTime, RecoverTime, CollectTime, LastUpdateVersion,
// FailReason, FilePath, Count and IndexTime.
static_assert(PlatformFieldCount() == 24);

}  // namespace

std::span<const Column> LibraryColumns() { return kColumns; }

const std::string& LibraryTableSql() {
  // Built on the first call and kept for the process, so the reference stays valid; C++ makes this
  // first call safe between threads.
  static const std::string sql = column_map::CreateTableSql<LibraryRecord>("Library", kColumns);
  return sql;
}

const std::string& LibraryInsertSql() {
  // The text is the same on each call, which lets CppSQLite3DB::Prepare find an idle statement for
  // it.
  static const std::string sql = column_map::InsertSql<LibraryRecord>("Library", kColumns);
  return sql;
}

// The record's values go to consecutive parameters starting at first.
void BindLibraryInsert(CppSQLite3Statement* stmt, const LibraryRecord& r, int first) {
  column_map::BindAfterLocalID<LibraryRecord>(kColumns, *stmt, r, first);
}

const std::string& LibraryModifySql() {
  static const std::string sql =
      column_map::UpdateSql<LibraryRecord>("Library", kColumns, kPlatform);
  return sql;
}

void BindLibraryModify(CppSQLite3Statement& stmt, const LibraryRecord& r) {
  // The 24 tagged columns take parameters 1 to 24, so next is 25, the place of LocalID that picks
  // the row. LibraryModifySql must use the same tag, or the numbers shift.
  const int next = column_map::BindAfterLocalID<LibraryRecord>(kColumns, stmt, r, 1, kPlatform);
  stmt.BindInt(next, r.LocalID);
}

// Keeps the target's LocalID, Count, FilePath and other untagged columns, as well as the
// memory-only fields, which have no column here.
void CopyLibraryPlatformFields(const LibraryRecord& from, LibraryRecord& to) {
  column_map::CopyAfterLocalID<LibraryRecord>(kColumns, from, to, kPlatform);
}

// ServerCount, LastSyncTime and GroupLibType are not in the table and stay 0; a caller replacing a
// record in memory must carry them over itself.
LibraryRecord ReadLibraryRow(const CppSQLite3Query& q) {
  LibraryRecord r;
  column_map::ReadRow<LibraryRecord>(kColumns, q, r);
  return r;
}

}  // namespace tessarin
