// The tables of a user's entry database (term or sentence): table SyncData,
// its indexes and the schema version.
#pragma once

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// Creates or completes the tables and sets the schema version to 1. The
// statements run one by one without a transaction, so a failure keeps what
// ran before it; it is logged as "Create Table failed! " with the storage
// code and the message, and the version stays unset so that the next start
// tries again.
void CreateCorpusTables(CppSQLite3DB* db);

}  // namespace tessarin
