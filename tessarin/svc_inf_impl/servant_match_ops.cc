// The match operations: SingleMatch, GeneralMatch, SpecialMatch and their
// common worker MatchText, with the split of a library list into local ids
// and platform ids.
//
// NOT BUILT YET: the operations run their entry checks and MatchText its
// user check, then answer kNotBuiltYet without touching anything.
#include "tessarin/common/log_guard.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

using tessarin::NotBuiltYet;

int QVTessarinI::SingleMatch(std::string userId, std::string termLibIds, std::string corpusLibIds,
                             int srcLang, int tarLang, int minRate, int matchPattern,
                             std::string text, std::string& json, const Ice::Current&) {
  if (const int rc = EntryChecks("SingleMatch", kStamp | kUsable)) return rc;
  return MatchText(userId, termLibIds, corpusLibIds, srcLang, tarLang, minRate, matchPattern,
                   text, json, 3);
}

int QVTessarinI::GeneralMatch(std::string userId, std::string termLibIds,
                              std::string corpusLibIds, int srcLang, int tarLang, int minRate,
                              int matchPattern, std::string text, std::string& json,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("GeneralMatch", kStamp | kUsable)) return rc;
  return MatchText(userId, termLibIds, corpusLibIds, srcLang, tarLang, minRate, matchPattern,
                   text, json, 1);
}

int QVTessarinI::SpecialMatch(std::string userId, std::string /*category*/, int srcLang, int tarLang,
                              int minRate, int matchPattern, std::string text, std::string& json,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("SpecialMatch", kStamp | kUsable)) return rc;
  return MatchText(userId, std::string(), std::string(), srcLang, tarLang, minRate, matchPattern,
                   text, json, 1);
}

int QVTessarinI::MatchText(const std::string& user_id, const std::string& /*term_lib_ids*/,
                           const std::string& /*corpus_lib_ids*/, int /*src_lang*/, int /*tar_lang*/,
                           int /*min_rate*/, int /*match_pattern*/, std::string /*text*/, std::string& /*json*/,
                           int /*kind*/) {
  if (!IsSignedInUser(user_id)) {
    QV_LOG_ERROR << "SingleMatch USRID_NOTEXIST_ERROR" << " usrid:" << SignedInUser();
    return USRID_NOTEXIST_ERROR;
  }
  return NotBuiltYet("MatchText");
}

int QVTessarinI::SplitLocalRemoteLibids(const std::string& /*lib_ids*/,
                                        std::vector<std::string>& /*local_ids*/,
                                        std::string& /*remote_ids*/) {
  return NotBuiltYet("SplitLocalRemoteLibids");
}

}  // namespace QVCLI_AGENT
