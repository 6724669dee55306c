#include "model/storage_error.h"

namespace {
const char* const kStandardNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE"};
constexpr int32_t kStandardCount = sizeof(kStandardNames) / sizeof(kStandardNames[0]);
}  // namespace

int SQLiteErrorToCode(int32_t code) {
  if (code >= 0 && code < kStandardCount) return StorageError::kSqliteBase - code;
  switch (code) {
    case 100: return StorageError::kSqliteRow;
    case 101: return StorageError::kSqliteDone;
    case CPPSQLITE_ERROR: return StorageError::kWrapper;
    default: return StorageError::kOther;
  }
}

const char* SQLiteCodeName(int32_t code) {
  if (code >= 0 && code < kStandardCount) return kStandardNames[code];
  switch (code) {
    case 100: return "SQLITE_ROW";
    case 101: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
  }
}
