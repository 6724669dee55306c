// The values of a model-built condition and their binding to its "?"
// placeholders.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tessarin/model/cppsqlite3.h"

namespace tessarin {

// A value bound to one "?" of a model-built condition.
using SqlValue = std::variant<int64_t, std::string>;

// Binds `values` in order from parameter 1: numbers as 64-bit integers,
// texts as texts.
void BindSqlValues(CppSQLite3Statement& s, const std::vector<SqlValue>& values);

}  // namespace tessarin
