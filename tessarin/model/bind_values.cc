/*
 * Picks the bind call by the type each variant holds; both kinds share one running parameter
 * index.
 */
#include "tessarin/model/bind_values.h"

namespace tessarin {

void BindSqlValues(CppSQLite3Statement& s, const std::vector<SqlValue>& values) {
  int i = 1;
  for (const SqlValue& v : values) {
    if (const int64_t* n = std::get_if<int64_t>(&v))
      s.BindInt64(i++, *n);
    else
      s.BindText(i++, std::get<std::string>(v));
  }
}

}  // namespace tessarin
