// Result codes of the report writer, and the result that carries one with
// the reason a person can read.
#pragma once

#include <string>
#include <utility>

namespace quillon_xls {

enum class WriteCode : int {
  kOk = 0,
  kTooManyRows = 1,     // more rows than the format's sheet holds
  kTooManyColumns = 2,  // more cells in a row than the format's sheet holds
  kCellTooLong = 3,     // a cell beyond the 32767 characters a sheet cell holds
  kTooLarge = 4,        // the whole workbook beyond what its container holds
  kCannotWrite = 5,     // the file could not be made, written or put in place
};

// The code's name, for logs: "kCellTooLong" and so on.
const char* WriteCodeName(WriteCode code);

struct WriteResult {
  WriteCode code = WriteCode::kOk;
  // Empty on success; else what failed, naming the cell or the file and the
  // system's reason.
  std::string reason;

  bool ok() const { return code == WriteCode::kOk; }
};

inline WriteResult Failure(WriteCode code, std::string reason) {
  return WriteResult{code, std::move(reason)};
}

}  // namespace quillon_xls
