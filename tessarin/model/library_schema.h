// The tables of a user's library database: table Library, its four indexes
// and the schema version.
#pragma once

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// Creates or completes the tables and sets the schema version to 1. The
// statements run one by one without a transaction, so a failure keeps what
// ran before it; it is logged as "Create library failed! " with the storage
// code and the message, and the version stays unset.
void CreateLibraryTables(CppSQLite3DB* db);

}  // namespace tessarin
