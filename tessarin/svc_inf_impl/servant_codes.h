// Result codes of the servant's operations, besides those of the models
// (returned unchanged) and of the platform call convention
// (HTTP_TIMED_OUT_ERROR, JSON_PARSE_ERROR, HTTP_POST_ERROR,
// NULL_RESPONSE_ERROR). Codes that the system's documents name keep those
// names; the others are constants of namespace tessarin. Tests and callers
// use the names, never the numbers.
#pragma once

// The platform refused the stoken and sid of CheckAccessToken.
constexpr int CHECK_ACCESSTOKEN_ERROR = -661;
// A user environment folder, the term dictionary or the sentence indexer
// could not be set up.
constexpr int USER_ENV_ERROR = -664;
// FetchUserInfo got neither a token nor a user id list.
constexpr int NO_USER_PARAM_ERROR = -665;
// BaiduTrans: a language id outside 1 to 13.
constexpr int INVALID_LANGID_ERROR = -666;
// BaiduTrans: the translator answered with an empty "data" array.
constexpr int NO_RESULT_INBAIDUTRANS_ERROR = -667;
// Index changes of the entry operations: term flush, sentence flush, term
// add, sentence index.
constexpr int TERM_FLUSH_ERROR = -668;
constexpr int SENT_FLUSH_ERROR = -669;
constexpr int TERM_ADD_ERROR = -670;
constexpr int SENT_INDEX_ERROR = -671;
// A match whose term query, sentence query and remote reply all failed.
constexpr int MATCH_FAILED_ERROR = -672;
// The sentence matcher failed to match, or could not be made.
constexpr int SENT_MATCH_ERROR = -674;
constexpr int SENT_MATCHER_ERROR = -675;
// Index removals of the entry operations: term, sentence.
constexpr int TERM_DEL_ERROR = -676;
constexpr int SENT_DEL_ERROR = -677;
// The caller's user id is not the signed-in user's.
constexpr int USRID_NOTEXIST_ERROR = -685;
// QV_URL or SYNC_URL is configured empty: no sign-in.
constexpr int URL_NOFCONFIG_ERROR = -686;
// Sign-in operations: the caller's user id is not the signed-in user's.
constexpr int NONE_LOGIN_ERROR = -689;
// An index or the matcher gave data of the wrong shape.
constexpr int ILLEGAL_DATA_ERROR = -690;
// The library's class or the entry's creator forbids the change.
constexpr int LIB_PERMISSION_ERROR = -212;

namespace tessarin {

// The agent is not usable: the sign-in stored in user.token was refused by
// the platform at start-up, and no sign-in or token check has succeeded
// since.
constexpr int kAgentNotUsable = -4010;

// An operation whose body is not in this build yet; it has run its entry
// checks, changed nothing and written no output.
constexpr int kNotBuiltYet = -699;

// Logs that `op` is not built yet and gives kNotBuiltYet.
int NotBuiltYet(const char* op);

// The name of a servant code for log lines; null for any other value.
const char* ServantCodeName(int code);

}  // namespace tessarin
