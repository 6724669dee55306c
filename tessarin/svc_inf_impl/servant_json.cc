// The servant's JSON replies to library lists and edited entries, and the
// RPC record of a library.
//
// NOT BUILT YET: the helpers give an empty text and leave the LibInfo as
// it is.
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

std::string QVTessarinI::LibListToJson(const std::vector<LibraryRecord>& /*libraries*/) {
  return std::string();
}

std::string QVTessarinI::EntryToJson(const CorpusRecord& /*entry*/) { return std::string(); }

void QVTessarinI::ToLibInfo(const LibraryRecord& /*record*/, QVCLIAGENT::LibInfo& /*info*/) {}

}  // namespace QVCLI_AGENT
