// Moving a LibraryRecord into and out of table Library. The table's one
// column list (library_row.cc) gives its definition, the SQL below and the
// field copies.
#pragma once

#include <span>
#include <string>

#include "tessarin/model/column_map.h"
#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/library_record.h"

namespace tessarin {

// Every column of table Library in table order, LocalID first.
std::span<const column_map::Column<LibraryRecord>> LibraryColumns();

// "CREATE TABLE IF NOT EXISTS Library (...)" with every column.
const std::string& LibraryTableSql();

// An insert of every column but LocalID, in table order, bound by
// BindLibraryInsert.
const std::string& LibraryInsertSql();
// Binds the 32 columns after LocalID, in table order, from `first`.
void BindLibraryInsert(CppSQLite3Statement* stmt, const LibraryRecord& r, int first = 1);

// The update of a library's 24 platform fields (those of the platform's
// library record, with the class and both states) by LocalID, bound by
// BindLibraryModify: the fields from 1 in table order, then the LocalID.
// Counts, index time, entry version, removal and collection times, file
// path and fail reason stay.
const std::string& LibraryModifySql();
void BindLibraryModify(CppSQLite3Statement& stmt, const LibraryRecord& r);
// Copies the 24 platform fields of `from` into `to`.
void CopyLibraryPlatformFields(const LibraryRecord& from, LibraryRecord& to);

// The record of the cursor's current row, read by column name; NULL texts
// read as empty and NULL numbers as 0.
LibraryRecord ReadLibraryRow(const CppSQLite3Query& q);

}  // namespace tessarin
