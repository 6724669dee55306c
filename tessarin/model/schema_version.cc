/*
 * Reads and replaces a database's version row and runs its schema statements, writing the version
 * last so that a failed statement leaves it untouched, with the log as the only sign of failure.
 */
#include "tessarin/model/schema_version.h"

#include "tessarin/model/sql_guard.h"

namespace tessarin {

int ReadLocalVersion(CppSQLite3DB* db) {
  int version = 0;
  CppSQLite3Query q = db->Query("select DBVersion from LocalVersion");
  while (!q.AtEnd()) {
    version = q.GetInt("DBVersion", 0);
    q.NextRow();
  }
  return version;
}

void WriteLocalVersion(CppSQLite3DB* db) {
  db->Execute("CREATE TABLE IF NOT EXISTS LocalVersion (DBVersion INTEGER PRIMARY KEY DEFAULT 0)");
  // The primary key rejects only an equal version; without the delete, a row of another version
  // would stay beside the new one.
  db->Execute("delete from LocalVersion");
  CppSQLite3Statement ins = db->Prepare("insert into LocalVersion values (?)");
  ins.BindInt(1, kLocalDBVersion);
  ins.Execute();
}

void CreateSchema(CppSQLite3DB* db, const char* const* statements, size_t count,
                  const char* failure_prefix) {
  GuardedSql(
      db,
      [&] {
        for (size_t i = 0; i < count; ++i) db->Execute(statements[i]);
        WriteLocalVersion(db);
        return 0;
      },
      failure_prefix);
}

}  // namespace tessarin
