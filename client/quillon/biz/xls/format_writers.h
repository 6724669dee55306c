// One writer per file format; report_writer.h picks among them by name.
// Each replaces `path` whole or leaves it as it was.
#pragma once

#include <string>

#include "client/quillon/biz/xls/report_code.h"
#include "client/quillon/biz/xls/report_table.h"

namespace quillon_xls {

// A binary workbook (Excel 97-2003): workbook_stream.h in compound_file.h.
WriteResult WriteXlsFile(const ReportTable& table, const std::string& path);

// An Office Open XML workbook, through libxlsxwriter.
WriteResult WriteXlsxFile(const ReportTable& table, const std::string& path);

// An HTML page of one table, UTF-8, every text escaped.
WriteResult WriteHtmlFile(const ReportTable& table, const std::string& path);

// Tab-separated UTF-8, lines ending in CR LF. A cell holding a tab, a line
// break or a double quote is quoted, its quotes doubled, as spreadsheet
// programs read it.
WriteResult WriteTabTextFile(const ReportTable& table, const std::string& path);

}  // namespace quillon_xls
