// Result codes of the agent's storage layer and the mapping from SQLite's
// result codes onto them.
//
// Every model operation returns an int: 0, 1, a new id or a count on
// success, and one of these negative codes on failure.
#pragma once

#include <cstdint>

namespace StorageError {
// The single library connection stayed busy through every try.
constexpr int kLibraryConnBusy = -100;
// No entry connection was free in its pool.
constexpr int kNoCorpusConn = -200;
// SQLite result n (0 to 25) maps to -(301 + n).
constexpr int kSqliteBase = -301;
constexpr int kSqliteRow = -327;
constexpr int kSqliteDone = -328;
// An error raised by the wrapper itself.
constexpr int kWrapper = -329;
// Any other result code.
constexpr int kOther = -330;

// True for the codes that stand for a database failure (-330 to -301), as
// opposed to a missing row or a rule refusal.
inline bool IsDatabaseFailure(int code) { return code >= kOther && code <= kSqliteBase; }
}  // namespace StorageError

// The code of the wrapper's own errors in CppSQLite3Exception.
constexpr int CPPSQLITE_ERROR = 1000;

// The storage code of an exception's code: 0..25 give -301..-326, 100 gives
// -327, 101 -328, 1000 -329, anything else (26 included) -330.
int SQLiteErrorToCode(int32_t code);

// The name that heads every exception message: "SQLITE_OK" .. "SQLITE_RANGE"
// for 0..25, "SQLITE_ROW", "SQLITE_DONE", "CPPSQLITE_ERROR" for 1000, and
// "UNKNOWN_ERROR" for anything else.
const char* SQLiteCodeName(int32_t code);
