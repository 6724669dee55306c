#include "tessarin/model/library_row.h"

#include "tessarin/model/column_map.h"

namespace tessarin {

namespace {

using column_map::I32;
using column_map::I64;
using column_map::Text;
using Column = column_map::Column<LibraryRecord>;

// Count is atomic in the record.
constexpr Column CountColumn() {
  Column c{"Count", Column::Kind::kCustom};
  c.bind = [](CppSQLite3Statement& stmt, int index, const LibraryRecord& r) {
    stmt.BindInt(index, r.Count.load());
  };
  c.read = [](const CppSQLite3Query& q, int index, LibraryRecord& r) {
    r.Count = q.GetInt(index, 0);
  };
  return c;
}

// Every column of table Library, in table order.
const Column kColumns[] = {
    I32("LocalID", &LibraryRecord::LocalID),
    Text("LibraryID", &LibraryRecord::LibraryID),
    Text("LibraryName", &LibraryRecord::LibraryName),
    I32("SrcLangID", &LibraryRecord::SrcLangID),
    I32("TarLangID", &LibraryRecord::TarLangID),
    Text("Labels", &LibraryRecord::Labels),
    Text("Explain", &LibraryRecord::Explain),
    I32("OwnerType", &LibraryRecord::OwnerType),
    Text("OwnerID", &LibraryRecord::OwnerID),
    Text("CreatorID", &LibraryRecord::CreatorID),
    I64("CreateTime", &LibraryRecord::CreateTime),
    Text("LastModifyUserID", &LibraryRecord::LastModifyUserID),
    I64("LastModifyTime", &LibraryRecord::LastModifyTime),
    I32("Shared", &LibraryRecord::Shared),
    I64("SharedTime", &LibraryRecord::SharedTime),
    I32("SharedHot", &LibraryRecord::SharedHot),
    I32("SharedScore", &LibraryRecord::SharedScore),
    I64("DeleteTime", &LibraryRecord::DeleteTime),
    I64("RecoverTime", &LibraryRecord::RecoverTime),
    I64("CollectTime", &LibraryRecord::CollectTime),
    I32("LibraryType", &LibraryRecord::LibraryType),
    I32("LibraryClass", &LibraryRecord::LibraryClass),
    I64("Version", &LibraryRecord::Version),
    I32("SyncStatus", &LibraryRecord::SyncStatus),
    I32("Status", &LibraryRecord::Status),
    I64("LastUpdateVersion", &LibraryRecord::LastUpdateVersion),
    I32("FailReason", &LibraryRecord::FailReason),
    Text("FilePath", &LibraryRecord::FilePath),
    Text("ManagerUserID", &LibraryRecord::ManagerUserID),
    CountColumn(),
    Text("CateName", &LibraryRecord::CateName),
    Text("PrivateMemo", &LibraryRecord::PrivateMemo),
    I64("IndexTime", &LibraryRecord::IndexTime),
};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);
static_assert(kColumnCount == 33);

}  // namespace

const char kLibraryInsertColumns[] =
    "LibraryID, LibraryName, SrcLangID, TarLangID, Labels, Explain, OwnerType, OwnerID, "
    "CreatorID, CreateTime, LastModifyUserID, LastModifyTime, Shared, SharedTime, SharedHot, "
    "SharedScore, DeleteTime, RecoverTime, CollectTime, LibraryType, LibraryClass, Version, "
    "SyncStatus, Status, LastUpdateVersion, FailReason, FilePath, ManagerUserID, Count, "
    "CateName, PrivateMemo, IndexTime";
const char kLibraryInsertValues[] =
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?";

void BindLibraryInsert(CppSQLite3Statement* stmt, const LibraryRecord& r, int first) {
  column_map::BindAfterLocalID<LibraryRecord>(kColumns, *stmt, r, first);
}

LibraryRecord ReadLibraryRow(const CppSQLite3Query& q) {
  LibraryRecord r;
  column_map::ReadRow<LibraryRecord>(kColumns, q, r);
  return r;
}

}  // namespace tessarin
