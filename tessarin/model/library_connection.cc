/*
 * Opens the library database, brings its tables into being and lends the connection to one caller
 * at a time through an atomic flag.
 */
#include "tessarin/model/library_connection.h"

#include "tessarin/common/log_guard.h"
#include "tessarin/model/library_schema.h"
#include "tessarin/model/schema_version.h"

using tessarin::CreateLibraryTables;
using tessarin::kLocalDBVersion;
using tessarin::ReadLocalVersion;

void CLibraryConnection::Initial(const std::string& path) {
  try {
    db_.Open(path);
    if (ReadLocalVersion(&db_) != kLocalDBVersion) CreateLibraryTables(&db_);
  } catch (const CppSQLite3Exception& e) {
    // A new, empty file has no LocalVersion yet.
    if (db_.IsOpen()) CreateLibraryTables(&db_);
    QV_LOG_WARNING << "Initial CLibraryConnecttion failed! Errmsg=" << e.Code() << ":"
                   << e.Message();
  }
}

CppSQLite3DB* CLibraryConnection::GetConn() {
  // The flag's old value decides: the caller that finds it clear gets the connection.
  if (busy_.test_and_set(std::memory_order_seq_cst)) return nullptr;
  return &db_;
}

// Does not check who calls, so only the current holder may call it.
void CLibraryConnection::ReleaseConn() { busy_.clear(std::memory_order_seq_cst); }

void CLibraryConnection::Close() {
  try {
    db_.Close();
  } catch (const CppSQLite3Exception& e) {
    QV_LOG_ERROR << e.Code() << ":" << e.Message();
  }
}
