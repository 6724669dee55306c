/*
 * Creates table Library and its four indexes, with statements that pass over what already exists.
 */
#include "tessarin/model/library_schema.h"

#include <iterator>

#include "tessarin/model/library_row.h"
#include "tessarin/model/schema_version.h"

namespace tessarin {

void CreateLibraryTables(CppSQLite3DB* db) {
  // The table comes first, as an index cannot be created on a table that is not there yet.
  const char* const schema[] = {
      LibraryTableSql().c_str(),
      "CREATE INDEX if not exists index_localid on Library (LocalID)",
      "CREATE INDEX if not exists index_libraryid on Library (LibraryID)",
      "CREATE INDEX if not exists index_libraryname on Library (LibraryName)",
      "CREATE INDEX if not exists index_librarysyncstatus on Library (SyncStatus)",
  };
  CreateSchema(db, schema, std::size(schema), "Create library failed! ");
}

}  // namespace tessarin
