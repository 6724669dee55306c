// Remote match replies merged into the local hits, then sorted, made
// unique and filtered into the reply.
//
// NOT BUILT YET: the parse answers kNotBuiltYet; the merge, sort and
// filter change nothing.
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

using tessarin::NotBuiltYet;

int QVTessarinI::ParseRemoteMatchRet(const std::string& /*remote_term_ids*/,
                                     const std::string& /*remote_sent_ids*/, const std::string& /*body*/,
                                     rapidjson::Document& /*term_hits*/,
                                     rapidjson::Document& /*sent_hits*/) {
  return NotBuiltYet("ParseRemoteMatchRet");
}

void QVTessarinI::MergeLocalAndRemote(const CorpusRecord& /*remote*/, rapidjson::Document& /*hits*/,
                                      bool /*sentence*/, int /*rate*/) {}

void QVTessarinI::SortMatchResults(rapidjson::Document& /*hits*/, bool /*sentence*/,
                                   std::vector<CorpusRecord>& /*sorted*/) {}

void QVTessarinI::FilterMatchResults(const std::vector<CorpusRecord>& /*sorted*/,
                                     rapidjson::Value& /*reply*/,
                                     rapidjson::Document::AllocatorType& /*allocator*/, int /*min_rate*/,
                                     bool /*sentence*/) {}

}  // namespace QVCLI_AGENT
