// The single connection to the signed-in user's library database, guarded
// by a busy flag.
//
// GetConn never waits: it hands the connection to one caller until that
// caller gives it back with ReleaseConn. The object lives for the process
// and is reopened on each user's file.
#pragma once

#include <atomic>
#include <string>

#include "tessarin/model/cppsqlite3.h"

class CLibraryConnection {
 public:
  CLibraryConnection() = default;
  CLibraryConnection(const CLibraryConnection&) = delete;
  CLibraryConnection& operator=(const CLibraryConnection&) = delete;

  // Opens the file and creates the library tables when the schema version
  // is not current. Failures are logged as warnings; the connection stays
  // open when the open itself succeeded.
  void Initial(const std::string& path);
  // The connection, or null when another caller holds it.
  CppSQLite3DB* GetConn();
  void ReleaseConn();
  // Closes the connection; the busy flag is not touched.
  void Close();

 private:
  CppSQLite3DB db_;
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};
