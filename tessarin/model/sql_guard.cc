/*
 * Turns a caught SQLite exception into a storage code, rolling back before it logs; a null `db`
 * skips the rollback.
 */
#include "tessarin/model/sql_guard.h"

#include "tessarin/common/log_guard.h"

namespace tessarin {

int ReportSqlFailure(CppSQLite3DB* db, const CppSQLite3Exception& e, const char* prefix) {
  if (db) db->RollbackIfOpen();
  int code = SQLiteErrorToCode(e.Code());
  if (prefix) {
    QV_LOG_ERROR << prefix << code << ":" << e.Message();
  } else {
    QV_LOG_ERROR << e.Code() << ":" << e.Message();
  }
  return code;
}

}  // namespace tessarin
