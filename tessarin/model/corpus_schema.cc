/*
 * Lists the statements that build the SyncData table and its indexes and hands them to
 * CreateSchema in order.
 */
#include "tessarin/model/corpus_schema.h"

#include <iterator>

#include "tessarin/model/corpus_row.h"
#include "tessarin/model/schema_version.h"

namespace tessarin {

void CreateCorpusTables(CppSQLite3DB* db) {
  // The table comes first because the indexes need it. Each statement tolerates being run again,
  // but a table that already exists keeps its old columns.
  const char* const schema[] = {
      CorpusTableSql().c_str(),
      "CREATE INDEX if not exists index_localid on SyncData (LocalID)",
      "CREATE INDEX if not exists index_serverid on SyncData (ServerID)",
      "CREATE INDEX if not exists index_librarylocalid on SyncData (LibraryLocalID)",
      "CREATE INDEX if not exists index_libid_src on SyncData (LibraryLocalID,Source)",
      "CREATE INDEX if not exists index_libid_localmtime on SyncData "
      "(LibraryLocalID,LocalModifyTime)",
      "CREATE INDEX if not exists index_libid_syncstatus on SyncData (LibraryLocalID,SyncStatus)",
      // Left over from an earlier layout.
      "DROP INDEX if exists index_source",
      "DROP INDEX if exists index_target",
  };
  CreateSchema(db, schema, std::size(schema), "Create Table failed! ");
}

}  // namespace tessarin
