// A library model on a fresh user database in a temporary work directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/library_row.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/tests/test_support.h"
#include "testing/temp_dir.h"

namespace model_test {

// A library record on the language pair (2, 1) that every test uses.
inline LibraryRecord Lib(const std::string& name, int type = 1, int library_class = 32,
                         int status = 0, const std::string& library_id = "") {
  LibraryRecord r;
  r.LibraryName = name;
  r.LibraryType = type;
  r.LibraryClass = library_class;
  r.Status = status;
  r.SyncStatus = status == 0 ? 2 : 1;
  r.LibraryID = library_id;
  r.SrcLangID = 2;
  r.TarLangID = 1;
  return r;
}

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CConnectionPool::CloseAllConn();
    SetWorkPath(dir_.path());
    CModelSysSetting::Instance()->SetGroupID("");
    CConnectionPool::InitialIn(dir_.path(), "42QVTessarin", 2);
  }
  void TearDown() override {
    CConnectionPool::CloseAllConn();
    CConnectionPool::SetSleeper(nullptr);
    CModelSysSetting::Instance()->SetGroupID("");
    SetWorkPath("");
  }

  // Inserts the record as it is, through the connection form.
  int Insert(LibraryRecord& r) {
    CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
    EXPECT_NE(db, nullptr);
    int rc = model_.AddLibrary(db, r);
    CConnectionPool::ReleaseLibraryConn();
    return rc;
  }

  // Every row of table Library.
  std::vector<LibraryRecord> Rows(const std::string& where = "1 = 1") {
    std::vector<LibraryRecord> rows;
    CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
    EXPECT_NE(db, nullptr);
    model_.SelectLibrary(db, where, {}, rows);
    CConnectionPool::ReleaseLibraryConn();
    return rows;
  }

  // Every record of the library map (all tests use one language pair).
  std::vector<LibraryRecord> Mapped() {
    std::vector<LibraryRecord> records;
    model_.GetLibraryByLang("", 2, 1, records);
    return records;
  }

  ts_testing::TempDir dir_;
  CModelLibrary model_;
};

// All 33 columns and the memory fields, for comparisons with a readable diff.
std::string Describe(const LibraryRecord& r, bool with_memory_fields = false);

}  // namespace model_test
