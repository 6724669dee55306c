// The local half of a match: term hits from the term dictionary and
// sentence hits from the sentence index, rated here.
//
// NOT BUILT YET: both queries answer kNotBuiltYet and add no hit.
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

using tessarin::NotBuiltYet;

int QVTessarinI::QueryAndFillTermArr(const std::string& /*folded_text*/,
                                     const std::vector<std::string>& /*lib_ids*/,
                                     rapidjson::Document& /*term_hits*/) {
  return NotBuiltYet("QueryAndFillTermArr");
}

int QVTessarinI::QueryAndFillSentArr(const std::string& /*folded_text*/,
                                     const std::vector<std::string>& /*lib_ids*/, int /*min_rate*/,
                                     int /*count*/, rapidjson::Document& /*sent_hits*/) {
  return NotBuiltYet("QueryAndFillSentArr");
}

}  // namespace QVCLI_AGENT
