/*
 * Both functions ask SqliteResultName first and use their switch only for codes it does not name;
 * code 5, which it names, becomes kSqliteBase - 5, that is -306.
 */
#include "tessarin/model/storage_error.h"

int SQLiteErrorToCode(int32_t code) {
  if (tessarin::SqliteResultName(code)) return StorageError::kSqliteBase - code;
  switch (code) {
    case 100: return StorageError::kSqliteRow;
    case 101: return StorageError::kSqliteDone;
    case CPPSQLITE_ERROR: return StorageError::kWrapper;
    default: return StorageError::kOther;
  }
}

const char* SQLiteCodeName(int32_t code) {
  if (const char* name = tessarin::SqliteResultName(code)) return name;
  switch (code) {
    case 100: return "SQLITE_ROW";
    case 101: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
  }
}
