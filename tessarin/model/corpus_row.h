// Moving a CorpusRecord into and out of table SyncData.
#pragma once

#include "tessarin/model/corpus_record.h"
#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// The nineteen columns after LocalID, in table order, and the matching "?"
// list, for inserts and whole-row updates.
extern const char kCorpusColumns[];
extern const char kCorpusValues[];
constexpr int kCorpusColumnCount = 19;

// Binds the nineteen columns from `first`; times and Version as 64-bit.
void BindCorpusColumns(CppSQLite3Statement& stmt, const CorpusRecord& r, int first = 1);

// The record of the cursor's current row, read by column name (columns that
// the query lacks stay as they were). NULL texts read as empty, NULL numbers
// as 0; times are read as 32-bit values and widened.
void ReadCorpusRow(const CppSQLite3Query& q, CorpusRecord& r);

}  // namespace tessarin
