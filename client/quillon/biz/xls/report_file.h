// The one way a report file reaches its path: written to "<path>.tmp", then
// renamed over the path (platform/durable_file.h), so that a failed write
// leaves an earlier report whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "client/quillon/biz/xls/report_code.h"
#include "platform/durable_file.h"

namespace quillon_xls {

// Reports are documents the user passes on: readable by others.
constexpr mode_t kReportFileMode = 0644;

// Begins the replacement of `path`; a failure says why.
WriteResult BeginReportFile(const std::string& path, ts_platform::FileReplacer* out);

// Puts the written file in place. A folder that could not be synced still
// holds the new file, which counts as written.
WriteResult CommitReportFile(ts_platform::FileReplacer* out);

// Replaces `path` with `bytes`.
WriteResult ReplaceReportFile(const std::string& path, std::string_view bytes);

}  // namespace quillon_xls
