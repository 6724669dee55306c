// What the two sync calls of the platform share.
#pragma once

#include "tessarin/common/platform_call.h"

namespace tessarin {

// Adds the fields of "sync_entry_update" and "sync_entry_commit" alike:
// "type" 3, zipped BSON asked for, the API version and the current group
// ("0" without one); the call goes out with the sync request time-out.
void AddSyncFields(tessarin::PlatformCall& call);

}  // namespace tessarin
