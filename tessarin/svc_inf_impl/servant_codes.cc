/*
 * Maps the servant's result codes to their names and gives operations without a body one shared
 * way to log and fail.
 */
#include "tessarin/svc_inf_impl/servant_codes.h"

#include "tessarin/common/log_guard.h"

namespace tessarin {

int NotBuiltYet(const char* op) {
  QV_LOG_ERROR << op << " failed! code:" << kNotBuiltYet << " not built yet";
  return kNotBuiltYet;
}

// The result is a string literal, so nobody frees it; check for null before streaming it, as 0 has
// no case.
const char* ServantCodeName(int code) {
  switch (code) {
// Label and text come from one token, so they cannot differ: -661 gives "CHECK_ACCESSTOKEN_ERROR".
// Two listed codes with the same number would not compile.
#define TS_NAME(name) \
  case name: return #name;
    TS_NAME(CHECK_ACCESSTOKEN_ERROR)
    TS_NAME(USER_ENV_ERROR)
    TS_NAME(NO_USER_PARAM_ERROR)
    TS_NAME(INVALID_LANGID_ERROR)
    TS_NAME(NO_RESULT_INBAIDUTRANS_ERROR)
    TS_NAME(TERM_FLUSH_ERROR)
    TS_NAME(SENT_FLUSH_ERROR)
    TS_NAME(TERM_ADD_ERROR)
    TS_NAME(SENT_INDEX_ERROR)
    TS_NAME(MATCH_FAILED_ERROR)
    TS_NAME(SENT_MATCH_ERROR)
    TS_NAME(SENT_MATCHER_ERROR)
    TS_NAME(TERM_DEL_ERROR)
    TS_NAME(SENT_DEL_ERROR)
    TS_NAME(USRID_NOTEXIST_ERROR)
    TS_NAME(URL_NOFCONFIG_ERROR)
    TS_NAME(NONE_LOGIN_ERROR)
    TS_NAME(ILLEGAL_DATA_ERROR)
    TS_NAME(LIB_PERMISSION_ERROR)
    TS_NAME(kAgentNotUsable)
    TS_NAME(kNotBuiltYet)
#undef TS_NAME
    default: return nullptr;
  }
}

}  // namespace tessarin
