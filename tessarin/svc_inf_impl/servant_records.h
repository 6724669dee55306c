// Conversions between the library model's records and the RPC records.
#pragma once

#include "tessarin/generated/server/qv_client_agent.h"
#include "tessarin/model/library_record.h"

namespace tessarin {

// The reverse of QVTessarinI::ToLibInfo: every member of `info`, the 32-bit
// versions widened; the server entry count and last sync time stay 0.
LibraryRecord RecordFromLibInfo(const QVCLIAGENT::LibInfo& info);

}  // namespace tessarin
