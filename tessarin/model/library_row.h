// Moving a LibraryRecord into and out of table Library.
#pragma once

#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/library_record.h"

namespace tessarin {

// Column list of an insert: every column but LocalID, in table order, and
// the matching "?" list.
extern const char kLibraryInsertColumns[];
extern const char kLibraryInsertValues[];

// Binds the 32 columns after LocalID, in table order, from `first`.
void BindLibraryInsert(CppSQLite3Statement* stmt, const LibraryRecord& r, int first = 1);

// The record of the cursor's current row, read by column name; NULL texts
// read as empty and NULL numbers as 0.
LibraryRecord ReadLibraryRow(const CppSQLite3Query& q);

}  // namespace tessarin
