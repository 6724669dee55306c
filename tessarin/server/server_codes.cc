/*
 * Maps each CheckSingleInstance result to a fixed text; a value outside the five gives "unknown",
 * so the pointer is never null.
 */
#include "tessarin/server/server_codes.h"

namespace tessarin {

const char* InstanceCodeName(int code) {
  switch (code) {
    case kInstanceHeld: return "held";
    case kInstanceStale: return "stale record";
    case kInstanceRunning: return "another agent runs";
    case kInstanceBadRecord: return "bad record";
    case kInstanceNoMapping: return "no mapping";
    default: return "unknown";
  }
}

}  // namespace tessarin
