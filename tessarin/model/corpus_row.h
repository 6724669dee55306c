// Moving a CorpusRecord into and out of table SyncData. The table's one
// column list (corpus_row.cc) gives its definition and the SQL below.
#pragma once

#include <span>
#include <string>

#include "tessarin/model/column_map.h"
#include "tessarin/model/corpus_record.h"
#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// Every column of table SyncData in table order, LocalID first.
std::span<const column_map::Column<CorpusRecord>> CorpusColumns();

// "CREATE TABLE IF NOT EXISTS SyncData (...)" with every column.
const std::string& CorpusTableSql();

// An insert of the nineteen columns after LocalID, in table order.
const std::string& CorpusInsertSql();
// The same with the LocalID given, as parameter 1.
const std::string& CorpusInsertWithIdSql();
// The columns of the row of a LocalID (parameter 1) that a change of the
// texts leaves: ServerID, LibraryLocalID, Level, ExtInfo, CreatorID,
// CreateTime, CheckUserID, CheckTime, DeleteTime, RecoverTime, Version and
// FailReason.
const std::string& CorpusKeptByTextChangeSql();
// An update of the nineteen columns by LocalID; the LocalID is parameter 20.
const std::string& CorpusUpdateSql();

// Binds the nineteen columns from `first`; times and Version as 64-bit.
// Returns the index after the last one.
int BindCorpusColumns(CppSQLite3Statement& stmt, const CorpusRecord& r, int first = 1);

// The record of the cursor's current row, read by column name (columns that
// the query lacks stay as they were). NULL texts read as empty, NULL numbers
// as 0; times are read as 32-bit values and widened.
void ReadCorpusRow(const CppSQLite3Query& q, CorpusRecord& r);

}  // namespace tessarin
