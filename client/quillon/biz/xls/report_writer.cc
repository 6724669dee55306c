/*
 * Picks a report format from the file name alone and hands the table to that format's writer,
 * whose result goes back unchanged.
 */
#include "client/quillon/biz/xls/report_writer.h"

#include <cctype>

#include "client/quillon/biz/xls/format_writers.h"

namespace quillon_xls {

ReportFormat FormatForPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Only the last part counts: in "/p/dir.xls/report" the dot belongs to a folder, so the report
  // is tab text.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ReportFormat::kTabText;
  std::string ending;
  // The cast matters for UTF-8 names, since std::tolower is undefined for negative char values.
  for (char ch : name.substr(dot))
    ending += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ending == ".xls") return ReportFormat::kXls;
  if (ending == ".xlsx") return ReportFormat::kXlsx;
  if (ending == ".htm" || ending == ".html") return ReportFormat::kHtml;
  return ReportFormat::kTabText;
}

WriteResult WriteReport(const ReportTable& table, const std::string& path) {
  switch (FormatForPath(path)) {
    case ReportFormat::kXls:
      return WriteXlsFile(table, path);
    case ReportFormat::kXlsx:
      return WriteXlsxFile(table, path);
    case ReportFormat::kHtml:
      return WriteHtmlFile(table, path);
    case ReportFormat::kTabText:
      break;
  }
  return WriteTabTextFile(table, path);
}

}  // namespace quillon_xls
