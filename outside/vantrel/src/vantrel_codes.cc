#include "vantrel_codes.h"

namespace vantrel {

const char* CodeName(int code) {
  switch (code) {
    case kStarted: return "kStarted";
    case kUpToDate: return "kUpToDate";
    case kBadArguments: return "kBadArguments";
    case kNoSettings: return "kNoSettings";
    case kNoVersion: return "kNoVersion";
    case kCheckFailed: return "kCheckFailed";
    case kBadUrl: return "kBadUrl";
    case kBadVersion: return "kBadVersion";
    case kWriteFailed: return "kWriteFailed";
    case kStartFailed: return "kStartFailed";
  }
  return "unknown";
}

}  // namespace vantrel
