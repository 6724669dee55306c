#include "tessarin/model/model_library.h"
#include "tessarin/model/schema_version.h"

using tessarin::CreateSchema;
namespace LibraryClassBit = tessarin::LibraryClassBit;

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

void CModelLibrary::CreateTable(CppSQLite3DB* db) {
  CreateSchema(db, kSchema, sizeof(kSchema) / sizeof(kSchema[0]), "Create library failed! ");
}

int CModelLibrary::LibTypeToClass(int list_type) {
  switch (list_type) {
    case 1: return LibraryClassBit::kOwn;
    case 2: return LibraryClassBit::kCollected;
    case 3: return LibraryClassBit::kSharedIn;
    case 4: return LibraryClassBit::kListType4;
    case 5: return LibraryClassBit::kListType5;
    case 6: return LibraryClassBit::kListType6;
    default: return 0;
  }
}

int CModelLibrary::LibClassToType(int library_class) {
  if (library_class & LibraryClassBit::kOwn) return 1;
  if (library_class & LibraryClassBit::kListType4) return 4;
  if (library_class & LibraryClassBit::kSharedIn) return 3;
  if (library_class & LibraryClassBit::kCollected) return 2;
  return 0;
}
