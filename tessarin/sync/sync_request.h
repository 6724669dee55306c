// Reading a sync request text {"libid":N,"lib_type":T,"sync_type":S}
// (built by MakeSyncRequest); the sync queue also carries "quit".
#pragma once

#include <string>

namespace tessarin {

struct SyncRequestFields {
  int libid = 0;
  int lib_type = 0;
  int sync_type = 0;
  bool has_type = false;  // "lib_type" and "sync_type" were both there
};

// False unless `text` is a JSON object with an integer "libid"; "lib_type"
// and "sync_type" are read when both are integers.
bool ParseSyncRequest(const std::string& text, SyncRequestFields& fields);

}  // namespace tessarin
