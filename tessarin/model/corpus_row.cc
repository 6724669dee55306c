#include "model/corpus_row.h"

#include <cstring>

namespace {

enum class Kind { kInt32, kTime, kInt64, kText };

struct Column {
  const char* name;
  Kind kind;
  int32_t CorpusRecord::*i32;
  int64_t CorpusRecord::*i64;
  std::string CorpusRecord::*text;
};

constexpr Column I32(const char* n, int32_t CorpusRecord::*m) {
  return {n, Kind::kInt32, m, nullptr, nullptr};
}
constexpr Column Time(const char* n, int64_t CorpusRecord::*m) {
  return {n, Kind::kTime, nullptr, m, nullptr};
}
constexpr Column I64(const char* n, int64_t CorpusRecord::*m) {
  return {n, Kind::kInt64, nullptr, m, nullptr};
}
constexpr Column Text(const char* n, std::string CorpusRecord::*m) {
  return {n, Kind::kText, nullptr, nullptr, m};
}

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
    Time("CreateTime", &CorpusRecord::CreateTime),
    Text("LastModifyUserID", &CorpusRecord::LastModifyUserID),
    Time("LastModifyTime", &CorpusRecord::LastModifyTime),
    Text("CheckUserID", &CorpusRecord::CheckUserID),
    Time("CheckTime", &CorpusRecord::CheckTime),
    Time("DeleteTime", &CorpusRecord::DeleteTime),
    Time("RecoverTime", &CorpusRecord::RecoverTime),
    I64("Version", &CorpusRecord::Version),
    I32("SyncStatus", &CorpusRecord::SyncStatus),
    I32("Status", &CorpusRecord::Status),
    I32("FailReason", &CorpusRecord::FailReason),
    Time("LocalModifyTime", &CorpusRecord::LocalModifyTime),
};
constexpr int kAllColumns = sizeof(kColumns) / sizeof(kColumns[0]);
static_assert(kAllColumns == kCorpusColumnCount + 1);

const Column* FindColumn(const char* name, int guess) {
  // "select *" gives table order, so the guess is nearly always right.
  if (guess < kAllColumns && std::strcmp(name, kColumns[guess].name) == 0) return &kColumns[guess];
  for (const Column& c : kColumns)
    if (std::strcmp(name, c.name) == 0) return &c;
  return nullptr;
}

}  // namespace

const char kCorpusColumns[] =
    "ServerID, LibraryLocalID, Source, Target, Level, ExtInfo, CreatorID, CreateTime, "
    "LastModifyUserID, LastModifyTime, CheckUserID, CheckTime, DeleteTime, RecoverTime, "
    "Version, SyncStatus, Status, FailReason, LocalModifyTime";
const char kCorpusValues[] = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

void BindCorpusColumns(CppSQLite3Statement& stmt, const CorpusRecord& r, int first) {
  for (int i = 1; i < kAllColumns; ++i) {
    const Column& c = kColumns[i];
    int index = first + i - 1;
    switch (c.kind) {
      case Kind::kInt32: stmt.BindInt(index, r.*c.i32); break;
      case Kind::kTime:
      case Kind::kInt64: stmt.BindInt64(index, r.*c.i64); break;
      case Kind::kText: stmt.BindText(index, r.*c.text); break;
    }
  }
}

void ReadCorpusRow(const CppSQLite3Query& q, CorpusRecord& r) {
  const int n = q.ColumnCount();
  for (int i = 0; i < n; ++i) {
    const Column* c = FindColumn(q.ColumnName(i), i);
    if (!c) continue;
    switch (c->kind) {
      case Kind::kInt32: r.*c->i32 = q.GetInt(i, 0); break;
      case Kind::kTime: r.*c->i64 = static_cast<int64_t>(q.GetInt(i, 0)); break;
      case Kind::kInt64: r.*c->i64 = q.GetInt64(i, 0); break;
      case Kind::kText: r.*c->text = q.GetText(i); break;
    }
  }
}
