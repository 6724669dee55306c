#include "client/framework/framework_codes.h"

namespace ts_client {

const char* CodeName(uint32_t code) {
  switch (code) {
    case kHttpRequestFailed:
      return "kHttpRequestFailed";
    case kHttpTimedOut:
      return "kHttpTimedOut";
    case kHttpBadReply:
      return "kHttpBadReply";
    case kHttpNoResult:
      return "kHttpNoResult";
    case kHttpDownloadFailed:
      return "kHttpDownloadFailed";
    case kHttpNotFound:
      return "kHttpNotFound";
  }
  return "unknown";
}

}  // namespace ts_client
