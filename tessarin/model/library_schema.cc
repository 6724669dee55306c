#include "tessarin/model/library_schema.h"

#include "tessarin/model/schema_version.h"

namespace tessarin {

namespace {
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Library ("
    "LocalID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "LibraryID VARCHAR(40) DEFAULT '', "
    "LibraryName VARCHAR(40) COLLATE NOCASE, "
    "SrcLangID INTEGER DEFAULT 2, "
    "TarLangID INTEGER DEFAULT 1, "
    "Labels VARCHAR(40) DEFAULT '', "
    "Explain VARCHAR(40) DEFAULT '', "
    "OwnerType INTEGER DEFAULT 1, "
    "OwnerID VARCHAR(40) DEFAULT '', "
    "CreatorID VARCHAR(40) DEFAULT '', "
    "CreateTime INTEGER DEFAULT 0, "
    "LastModifyUserID VARCHAR(40) DEFAULT '', "
    "LastModifyTime INTEGER DEFAULT 0, "
    "Shared INTEGER DEFAULT 0, "
    "SharedTime INTEGER DEFAULT 0, "
    "SharedHot INTEGER DEFAULT 0, "
    "SharedScore INTEGER DEFAULT 0, "
    "DeleteTime INTEGER DEFAULT 0, "
    "RecoverTime INTEGER DEFAULT 0, "
    "CollectTime INTEGER DEFAULT 0, "
    "LibraryType INTEGER DEFAULT 1, "
    "LibraryClass INTEGER DEFAULT 1, "
    "Version INTEGER DEFAULT 0, "
    "SyncStatus INTEGER DEFAULT 1, "
    "Status INTEGER DEFAULT 1, "
    "LastUpdateVersion INTEGER DEFAULT 0, "
    "FailReason INTEGER DEFAULT 0, "
    "FilePath VARCHAR(40) DEFAULT '', "
    "ManagerUserID VARCHAR(40) DEFAULT '', "
    "Count INTEGER DEFAULT 0, "
    "CateName VARCHAR(40) DEFAULT '', "
    "PrivateMemo VARCHAR(40) DEFAULT '', "
    "IndexTime INTEGER DEFAULT 0)",
    "CREATE INDEX if not exists index_localid on Library (LocalID)",
    "CREATE INDEX if not exists index_libraryid on Library (LibraryID)",
    "CREATE INDEX if not exists index_libraryname on Library (LibraryName)",
    "CREATE INDEX if not exists index_librarysyncstatus on Library (SyncStatus)",
};
}  // namespace

void CreateLibraryTables(CppSQLite3DB* db) {
  CreateSchema(db, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), "Create library failed! ");
}

}  // namespace tessarin
