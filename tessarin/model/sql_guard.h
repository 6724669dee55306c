// The one boundary between the SQLite wrapper's exceptions and the models'
// result codes.
//
// GuardedSql runs `body`, which returns the operation's result. When it
// throws a CppSQLite3Exception, an open transaction on `db` is rolled back,
// the error is logged at ERROR and the storage code of the exception's code
// is returned. Without a prefix the line is "code:message"; with one it is
// the prefix, the storage code, ":" and the message.
#pragma once

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

int ReportSqlFailure(CppSQLite3DB* db, const CppSQLite3Exception& e,
                     const char* prefix = nullptr);

template <typename Body>
int GuardedSql(CppSQLite3DB* db, Body&& body, const char* prefix = nullptr) {
  try {
    return body();
  } catch (const CppSQLite3Exception& e) {
    return ReportSqlFailure(db, e, prefix);
  }
}

}  // namespace tessarin
