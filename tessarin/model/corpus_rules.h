// The rules that every write of an entry's texts follows, shared by the
// local edits and the writes of platform entries.
//
// The checks throw CppSQLite3Exception on a database failure; the calling
// operation reports it.
#pragma once

#include <cstdint>

#include "tessarin/model/corpus_record.h"
#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// The current time in seconds since 1970.
int64_t CorpusNow();

// -202, logged as "Source or Target is empty!", when either text is empty;
// else 0.
int CheckCorpusTexts(const CorpusRecord& record);

// -203, logged, when another live entry (Status not 16) of the record's
// library holds the same source and target; ASCII letters compare without
// case. `exclude_local_id` (when not 0) is the entry being changed. Else 0.
int CheckSameCorpusText(CppSQLite3DB* db, const CorpusRecord& record, int exclude_local_id);

// Logs "Corpus " + id + " does not exist in SQLite!" and returns -211.
int LogNoCorpus(int local_id);

// Inserts the nineteen columns after LocalID; the number of rows inserted.
int InsertCorpusRow(CppSQLite3DB* db, const CorpusRecord& record);

}  // namespace tessarin
