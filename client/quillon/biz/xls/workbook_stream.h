// The Workbook stream of a binary workbook (BIFF8, the Excel 97-2003
// format) holding one worksheet, "Sheet1", whose cells are all text:
//
//   globals  BOF, CODEPAGE (1200: texts are UTF-16), WINDOW1, FONT, 15
//            style XFs and the cell XF (index 15), STYLE, BOUNDSHEET with
//            the sheet's offset, SST and its CONTINUEs, EXTSST, EOF
//   sheet    BOF, DIMENSIONS, WINDOW2, one LABELSST per cell, EOF
//
// then zero bytes up to kMiniStreamCutoff: readers stop at the last EOF.
// Each distinct text is kept once in the shared string table.
#pragma once

#include <string>

#include "client/quillon/biz/xls/report_code.h"
#include "client/quillon/biz/xls/report_table.h"

namespace quillon_xls {

constexpr size_t kXlsMaxRows = 65536;
constexpr size_t kXlsMaxColumns = 256;

// Replaces *stream with the workbook of `table`. Fails, naming the row or
// cell, past the sheet's rows or columns or a cell's 32767 UTF-16 units,
// and past the container's 2 GB.
WriteResult BuildWorkbookStream(const ReportTable& table, std::string* stream);

}  // namespace quillon_xls
