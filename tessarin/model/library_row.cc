#include "model/library_row.h"

#include <cstring>

namespace {

enum class Kind { kInt32, kInt64, kText, kCount };

struct Column {
  const char* name;
  Kind kind;
  int32_t LibraryRecord::*i32;
  int64_t LibraryRecord::*i64;
  std::string LibraryRecord::*text;
};

constexpr Column I32(const char* n, int32_t LibraryRecord::*m) {
  return {n, Kind::kInt32, m, nullptr, nullptr};
}
constexpr Column I64(const char* n, int64_t LibraryRecord::*m) {
  return {n, Kind::kInt64, nullptr, m, nullptr};
}
constexpr Column Text(const char* n, std::string LibraryRecord::*m) {
  return {n, Kind::kText, nullptr, nullptr, m};
}

// Every column of table Library after LocalID, in table order.
const Column kColumns[] = {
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
    {"Count", Kind::kCount, nullptr, nullptr, nullptr},
    Text("CateName", &LibraryRecord::CateName),
    Text("PrivateMemo", &LibraryRecord::PrivateMemo),
    I64("IndexTime", &LibraryRecord::IndexTime),
};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);
static_assert(kColumnCount == 32);

}  // namespace

const char kLibraryInsertColumns[] =
    "LibraryID, LibraryName, SrcLangID, TarLangID, Labels, Explain, OwnerType, OwnerID, "
    "CreatorID, CreateTime, LastModifyUserID, LastModifyTime, Shared, SharedTime, SharedHot, "
    "SharedScore, DeleteTime, RecoverTime, CollectTime, LibraryType, LibraryClass, Version, "
    "SyncStatus, Status, LastUpdateVersion, FailReason, FilePath, ManagerUserID, Count, "
    "CateName, PrivateMemo, IndexTime";
const char kLibraryInsertValues[] =
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

void BindLibraryInsert(CppSQLite3Statement* stmt, const LibraryRecord& r, int first) {
  for (int i = 0; i < kColumnCount; ++i) {
    const Column& c = kColumns[i];
    int index = first + i;
    switch (c.kind) {
      case Kind::kInt32: stmt->BindInt(index, r.*c.i32); break;
      case Kind::kInt64: stmt->BindInt64(index, r.*c.i64); break;
      case Kind::kText: stmt->BindText(index, r.*c.text); break;
      case Kind::kCount: stmt->BindInt(index, r.Count.load()); break;
    }
  }
}

LibraryRecord ReadLibraryRow(const CppSQLite3Query& q) {
  LibraryRecord r;
  const int n = q.ColumnCount();
  for (int i = 0; i < n; ++i) {
    const char* name = q.ColumnName(i);
    if (std::strcmp(name, "LocalID") == 0) {
      r.LocalID = q.GetInt(i, 0);
      continue;
    }
    // Columns usually come in table order, so the guess is nearly always right.
    const Column* c = nullptr;
    if (i >= 1 && i - 1 < kColumnCount && std::strcmp(name, kColumns[i - 1].name) == 0) {
      c = &kColumns[i - 1];
    } else {
      for (const Column& k : kColumns)
        if (std::strcmp(name, k.name) == 0) c = &k;
    }
    if (!c) continue;
    switch (c->kind) {
      case Kind::kInt32: r.*c->i32 = q.GetInt(i, 0); break;
      case Kind::kInt64: r.*c->i64 = q.GetInt64(i, 0); break;
      case Kind::kText: r.*c->text = q.GetText(i); break;
      case Kind::kCount: r.Count = q.GetInt(i, 0); break;
    }
  }
  return r;
}
