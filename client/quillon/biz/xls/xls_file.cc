#include "client/quillon/biz/xls/compound_file.h"
#include "client/quillon/biz/xls/format_writers.h"
#include "client/quillon/biz/xls/report_file.h"
#include "client/quillon/biz/xls/workbook_stream.h"

namespace quillon_xls {

WriteResult WriteXlsFile(const ReportTable& table, const std::string& path) {
  std::string stream;
  if (WriteResult r = BuildWorkbookStream(table, &stream); !r.ok()) return r;
  ts_platform::FileReplacer out;
  if (WriteResult r = BeginReportFile(path, &out); !r.ok()) return r;
  std::string error;
  if (!WriteCompoundFile(u"Workbook", stream, &out, &error))
    return Failure(WriteCode::kCannotWrite, error);
  return CommitReportFile(&out);
}

}  // namespace quillon_xls
