// Loading the library list and selecting rows of table Library.
#include <mutex>
#include <type_traits>

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/bind_values.h"
#include "tessarin/model/library_conn_guard.h"
#include "tessarin/model/library_row.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/sql_guard.h"

using tessarin::BindSqlValues;
using tessarin::GuardedSql;
using tessarin::ReadLibraryRow;
using tessarin::SqlValue;
using tessarin::WithLibraryConn;
namespace LibraryState = tessarin::LibraryState;

namespace {

// Appends the rows of `sql`, with `values` bound, to `records`.
int ReadRows(CppSQLite3DB* db, const std::string& sql, const std::vector<SqlValue>& values,
             std::vector<LibraryRecord>& records) {
  CppSQLite3Statement s = db->Prepare(sql);
  BindSqlValues(s, values);
  int count = 0;
  for (CppSQLite3Query q = s.Query(); !q.AtEnd(); q.NextRow()) {
    records.push_back(ReadLibraryRow(q));
    ++count;
  }
  return count;
}

}  // namespace

// Returns 0 on success, an empty table included, and a negative code on failure, never the number
// of libraries. The maps are cleared before the read, so a failed read does not leave the earlier
// entries in place.
int CModelLibrary::LoadLibraryList() {
  ClearLibraryMaps();
  std::vector<LibraryRecord> rows;
  const int rc = WithLibraryConn(GetConn("LoadLibraryList"), [&](CppSQLite3DB* db) {
    return GuardedSql(db, [&] {
      return ReadRows(db, "select * from Library where Status <> ?",
                      {int64_t{LibraryState::kDeleted}}, rows);
    });
  });
  // After a failure `rows` may hold the part read before it; returning here keeps that part out of
  // the maps.
  if (rc < 0) return rc;
  // With no rows the group id is not loaded either, and no group list is updated.
  if (rows.empty()) {
    QV_LOG_WARNING << "There is no Library in SQLite!";
    return 0;
  }
  for (const LibraryRecord& r : rows) InsertIntoMaps(r);

  LoadGroupID();
  const std::string group_id = CModelSysSetting::Instance()->GetGroupID();
  if (!group_id.empty()) UpdateGroupLibraryList(group_id);
  return 0;
}

// Appends to `records` without clearing it and returns the number of rows added or a storage code.
// `condition` is the whole where clause, so it must not be empty, and its ? marks are filled from
// `values` in order.
int CModelLibrary::SelectLibrary(CppSQLite3DB* db, const std::string& condition,
                                 const std::vector<SqlValue>& values,
                                 std::vector<LibraryRecord>& records) {
  return GuardedSql(db, [&] {
    int n = ReadRows(db, "select * from Library where " + condition, values, records);
    if (n == 0) QV_LOG_INFO << "There is no library when search condition is " << condition;
    return n;
  });
}
