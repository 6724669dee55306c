/*
 * Turns result codes into fixed texts for logs and test messages.
 */
#include "client/quillon/biz/xls/report_code.h"

namespace quillon_xls {

const char* WriteCodeName(WriteCode code) {
  switch (code) {
    case WriteCode::kOk:
      return "kOk";
    case WriteCode::kTooManyRows:
      return "kTooManyRows";
    case WriteCode::kTooManyColumns:
      return "kTooManyColumns";
    case WriteCode::kCellTooLong:
      return "kCellTooLong";
    case WriteCode::kTooLarge:
      return "kTooLarge";
    case WriteCode::kCannotWrite:
      return "kCannotWrite";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "unknown";
}

}  // namespace quillon_xls
