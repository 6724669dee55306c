// What the report writer takes: rows of cells, each cell a UTF-8 text. Row
// 0 is the sheet's first row and a row's cell 0 its first column; rows may
// differ in length.
#pragma once

#include <string>
#include <vector>

namespace quillon_xls {

using ReportRow = std::vector<std::string>;
using ReportTable = std::vector<ReportRow>;

}  // namespace quillon_xls
