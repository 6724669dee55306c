#include "tessarin/model/corpus_row.h"

#include "tessarin/model/column_map.h"

namespace tessarin {

namespace {

using column_map::I32;
using column_map::I64;
using column_map::Text;
// Times are stored as 64 bits but read back as 32-bit values.
using column_map::Time32;
using Column = column_map::Column<CorpusRecord>;

// Every column of SyncData, in table order; LocalID first.
const Column kColumns[] = {
    I32("LocalID", &CorpusRecord::LocalID),
    Text("ServerID", &CorpusRecord::ServerID),
    I32("LibraryLocalID", &CorpusRecord::LibraryLocalID),
    Text("Source", &CorpusRecord::Source),
    Text("Target", &CorpusRecord::Target),
    I32("Level", &CorpusRecord::Level),
    Text("ExtInfo", &CorpusRecord::ExtInfo),
    Text("CreatorID", &CorpusRecord::CreatorID),
    Time32("CreateTime", &CorpusRecord::CreateTime),
    Text("LastModifyUserID", &CorpusRecord::LastModifyUserID),
    Time32("LastModifyTime", &CorpusRecord::LastModifyTime),
    Text("CheckUserID", &CorpusRecord::CheckUserID),
    Time32("CheckTime", &CorpusRecord::CheckTime),
    Time32("DeleteTime", &CorpusRecord::DeleteTime),
    Time32("RecoverTime", &CorpusRecord::RecoverTime),
    I64("Version", &CorpusRecord::Version),
    I32("SyncStatus", &CorpusRecord::SyncStatus),
    I32("Status", &CorpusRecord::Status),
    I32("FailReason", &CorpusRecord::FailReason),
    Time32("LocalModifyTime", &CorpusRecord::LocalModifyTime),
};
constexpr int kAllColumns = sizeof(kColumns) / sizeof(kColumns[0]);
static_assert(kAllColumns == kCorpusColumnCount + 1);

}  // namespace

const char kCorpusColumns[] =
    "ServerID, LibraryLocalID, Source, Target, Level, ExtInfo, CreatorID, CreateTime, "
    "LastModifyUserID, LastModifyTime, CheckUserID, CheckTime, DeleteTime, RecoverTime, "
    "Version, SyncStatus, Status, FailReason, LocalModifyTime";
const char kCorpusValues[] = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

void BindCorpusColumns(CppSQLite3Statement& stmt, const CorpusRecord& r, int first) {
  column_map::BindAfterLocalID<CorpusRecord>(kColumns, stmt, r, first);
}

void ReadCorpusRow(const CppSQLite3Query& q, CorpusRecord& r) {
  column_map::ReadRow<CorpusRecord>(kColumns, q, r);
}

}  // namespace tessarin
