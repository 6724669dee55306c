// Writes a table of texts to a file in the format its name asks for, the
// ending compared without regard to case:
//
//   ".xls"            a binary workbook (Excel 97-2003)
//   ".xlsx"           an Office Open XML workbook
//   ".htm", ".html"   an HTML page of one table, UTF-8, every text escaped
//   any other name    tab-separated UTF-8 text, lines ending in CR LF
//
// A workbook has one sheet, "Sheet1", and every cell is text, numbers
// included. Invalid UTF-8 in a cell is dropped (valid_utf8.h). Every format
// is written to "<path>.tmp" and renamed over `path` only when whole, so a
// failure leaves an earlier file at `path` as it was; the result says what
// failed.
//
//   quillon_xls::ReportTable table = {{"稿件名称", "总字数"}, {"a.docx", "1000"}};
//   const quillon_xls::WriteResult r = quillon_xls::WriteReport(table, path);
//   if (!r.ok()) Log(quillon_xls::WriteCodeName(r.code), r.reason);
#pragma once

#include <string>
#include <string_view>

#include "client/quillon/biz/xls/report_code.h"
#include "client/quillon/biz/xls/report_table.h"

namespace quillon_xls {

enum class ReportFormat { kXls, kXlsx, kHtml, kTabText };

// The format for a file name: by the ending of its last part.
ReportFormat FormatForPath(std::string_view path);

WriteResult WriteReport(const ReportTable& table, const std::string& path);

}  // namespace quillon_xls
