#include "tessarin/model/corpus_schema.h"

#include "tessarin/model/schema_version.h"

namespace tessarin {

namespace {
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS SyncData ("
    "LocalID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "ServerID VARCHAR(40) DEFAULT '', "
    "LibraryLocalID INTEGER DEFAULT 0, "
    "Source TEXT DEFAULT '' COLLATE NOCASE, "
    "Target TEXT DEFAULT '' COLLATE NOCASE, "
    "Level INTEGER DEFAULT 0, "
    "ExtInfo VARCHAR(40) DEFAULT '', "
    "CreatorID VARCHAR(40) DEFAULT '', "
    "CreateTime INTEGER DEFAULT 0, "
    "LastModifyUserID VARCHAR(40) DEFAULT '', "
    "LastModifyTime INTEGER DEFAULT 0, "
    "CheckUserID VARCHAR(40) DEFAULT '', "
    "CheckTime INTEGER DEFAULT 0, "
    "DeleteTime INTEGER DEFAULT 0, "
    "RecoverTime INTEGER DEFAULT 0, "
    "Version INTEGER DEFAULT 0, "
    "SyncStatus INTEGER DEFAULT 1, "
    "Status INTEGER DEFAULT 1, "
    "FailReason INTEGER DEFAULT 0, "
    "LocalModifyTime INTEGER DEFAULT 0)",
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
}  // namespace

void CreateCorpusTables(CppSQLite3DB* db) {
  CreateSchema(db, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), "Create Table failed! ");
}

}  // namespace tessarin
