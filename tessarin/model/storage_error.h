// The mapping from SQLite's result codes onto the storage layer's result
// codes (StorageError, in tessarin/common/result_codes.h).
#pragma once

#include <cstdint>

#include "tessarin/common/result_codes.h"

// The code of the wrapper's own errors in CppSQLite3Exception.
constexpr int CPPSQLITE_ERROR = 1000;

// The storage code of an exception's code: 0..25 give -301..-326, 100 gives
// -327, 101 -328, 1000 -329, anything else (26 included) -330.
int SQLiteErrorToCode(int32_t code);

// The name that heads every exception message: "SQLITE_OK" .. "SQLITE_RANGE"
// for 0..25, "SQLITE_ROW", "SQLITE_DONE", "CPPSQLITE_ERROR" for 1000, and
// "UNKNOWN_ERROR" for anything else.
const char* SQLiteCodeName(int32_t code);
