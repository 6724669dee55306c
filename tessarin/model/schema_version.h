// The schema version table shared by the library and the entry databases.
#pragma once

#include <cstddef>

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// The version this code writes and expects.
constexpr int kLocalDBVersion = 1;

// DBVersion of the last row of LocalVersion, 0 when there is none or it is
// NULL. Throws when the table is missing.
int ReadLocalVersion(CppSQLite3DB* db);

// Creates LocalVersion when missing and leaves exactly one row holding
// kLocalDBVersion.
void WriteLocalVersion(CppSQLite3DB* db);

// Runs `count` schema statements one by one, each committing by itself, then
// WriteLocalVersion. A failure ends it there (what ran stays) and is logged
// as `failure_prefix`, the storage code, ":" and the message.
void CreateSchema(CppSQLite3DB* db, const char* const* statements, size_t count,
                  const char* failure_prefix);

}  // namespace tessarin
