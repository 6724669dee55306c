/*
 * Wraps the file replacer's Begin, Write and Commit, in that order, so that each failure comes
 * back as kCannotWrite with the replacer's error text.
 */
#include "client/quillon/biz/xls/report_file.h"

namespace quillon_xls {

WriteResult BeginReportFile(const std::string& path, ts_platform::FileReplacer* out) {
  std::string error;
  if (!out->Begin(path, kReportFileMode, &error)) return Failure(WriteCode::kCannotWrite, error);
  return {};
}

WriteResult CommitReportFile(ts_platform::FileReplacer* out) {
  std::string error;
  if (out->Commit(&error) == ts_platform::ReplaceStatus::kFailed)
    return Failure(WriteCode::kCannotWrite, error);
  return {};
}

WriteResult ReplaceReportFile(const std::string& path, std::string_view bytes) {
  ts_platform::FileReplacer out;
  if (WriteResult r = BeginReportFile(path, &out); !r.ok()) return r;
  std::string error;
  // Returning before the commit means the rename is never asked for.
  if (!out.Write(bytes, &error)) return Failure(WriteCode::kCannotWrite, error);
  return CommitReportFile(&out);
}

}  // namespace quillon_xls
