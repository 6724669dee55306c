// Binding the values of a model-built condition to its "?" placeholders.
#pragma once

#include <vector>

#include "tessarin/model/cppsqlite3.h"
#include "tessarin/model/model_library.h"

// Binds `values` in order from parameter 1: numbers as 64-bit integers,
// texts as texts.
void BindSqlValues(CppSQLite3Statement& s, const std::vector<SqlValue>& values);
