// The servant's calls to the platform's user centre: the credential check,
// the sign-in, the user's profile and base information, and the access
// token. None of them changes the servant's state but FetchUserInfo's
// profile branch, which makes the agent usable.
#include "tessarin/common/log_guard.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/svc_inf_impl/servant_user_centre.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/svc_inf_impl/user_centre_call.h"

using tessarin::UserCentreCall;
using tessarin::UserCentreTexts;

namespace {

// The closing false is log_body: a login reply carries the user's token, which must stay out of
// the log.
constexpr UserCentreTexts kLoginTexts = {"login HttpPost failed!", "login NULL_RESPONSE_ERROR",
                                         "login JSON_PARSE_ERROR, res:", "login remote msg error:",
                                         false};
constexpr UserCentreTexts kProfileTexts = {
    "GetNickNames HttpPost failed!", "GetNickNames NULL_RESPONSE_ERROR",
    "GetNickNames JSON_PARSE_ERROR, res:", "GetNickNames remote msg error:", false};
// Nicknames are no secret: the base-information body may be shown.
constexpr UserCentreTexts WithBody(UserCentreTexts texts) {
  // Works on a copy, so kProfileTexts itself keeps log_body false for the profile call.
  texts.log_body = true;
  return texts;
}
constexpr UserCentreTexts kBaseInfoTexts = WithBody(kProfileTexts);
constexpr UserCentreTexts kAccessTokenTexts = {
    "GetAccessToken, HttpPost failed!", "GetAccessToken, NULL_RESPONSE_ERROR",
    "GetAccessToken, JSON_PARSE_ERROR,res:", "GetAccessToken failed, errno=", false};
constexpr UserCentreTexts kCheckTokenTexts = {
    "CheckAccessToken, HttpPost failed!", "CheckAccessToken, NULL_RESPONSE_ERROR",
    "CheckAccessToken, JSON_PARSE_ERROR,res:", "", false};

// Only the length of the password is logged, never the password itself. FetchLogin and VerifyLogin
// both begin with this.
void LogLoginBegin(const std::string& user_name, const std::string& password) {
  QV_LOG_INFO << "begin login......,usrname:" << user_name << "&&,usrnamelen" << user_name.size()
              << "#passwordlen:" << password.size();
}

int SendLogin(UserCentreCall& call, const std::string& user_name, const std::string& password) {
  call.Field("username", user_name).Field("password", password).Field("appid", "QV");
  return call.Send();
}

// "data" with the texts "zelkid" and "nickname", else null.
const rapidjson::Value* LoginData(const rapidjson::Value& reply, tessarin::LoginReply* out) {
  // The id may already be written to `out` when the nickname turns out to be missing, so callers
  // pass a local LoginReply. The returned pointer lies inside `reply` and must not outlive the
  // call object that owns it.
  const rapidjson::Value* data = UserCentreCall::Member(reply, "data");
  if (!data || !UserCentreCall::String(*data, "zelkid", &out->user_id) ||
      !UserCentreCall::String(*data, "nickname", &out->nickname))
    return nullptr;
  return data;
}

// Tests only that both members are there; their values are not looked at.
bool HasEnvelope(const rapidjson::Value& reply) {
  return UserCentreCall::Has(reply, "result") && UserCentreCall::Has(reply, "msg");
}

}  // namespace

namespace tessarin {

int FetchLogin(const std::string& qv_url, const std::string& user_name,
               const std::string& password, LoginReply* out) {
  LogLoginBegin(user_name, password);
  UserCentreCall call(qv_url, "login", kLoginTexts);
  if (const int rc = SendLogin(call, user_name, password); rc != 0) return rc;
  // The errno comes before the shape of the reply, so a refusal without "data" returns its own
  // code and not the one for a malformed reply. VerifyLogin checks in the opposite order.
  if (const int rc = call.CheckErrno(); rc != 0) return rc;
  // Filled apart and copied at the end, so that `out` is untouched on each failure.
  LoginReply reply;
  const rapidjson::Value* data = LoginData(call.reply(), &reply);
  // Without a token there is no sign-in: nothing may change yet.
  if (!HasEnvelope(call.reply()) || !data || !UserCentreCall::String(*data, "token", &reply.token))
    return call.Malformed();
  *out = reply;
  return 0;
}

int CheckAccessTokenCall(const std::string& qv_url, const std::string& stoken,
                         const std::string& sid, LoginReply* out) {
  UserCentreCall call(qv_url, "check_access_token", kCheckTokenTexts);
  call.Field("stoken", stoken).Field("sid", sid);
  if (const int rc = call.Send(); rc != 0) return rc;
  // The verdict here is "result" itself, not an errno. A missing or non-boolean value counts as
  // malformed; only a real false means that the token was refused.
  const rapidjson::Value* result = UserCentreCall::Member(call.reply(), "result");
  if (!result || !result->IsBool()) return call.Malformed();
  if (!result->GetBool()) {
    QV_LOG_ERROR << "CHECK_ACCESSTOKEN_ERROR";
    return CHECK_ACCESSTOKEN_ERROR;
  }
  LoginReply reply;
  // The id and nickname sit in "data", but the token is at the top level, unlike in the login
  // reply, where FetchLogin reads it from "data".
  if (!LoginData(call.reply(), &reply) ||
      !UserCentreCall::String(call.reply(), "token", &reply.token))
    return call.Malformed();
  *out = reply;
  return 0;
}

}  // namespace tessarin

namespace QVCLI_AGENT {

// Only answers whether the credentials are accepted: the user data read on the way is dropped and
// no member changes.
int QVTessarinI::VerifyLogin(const std::string& user_name, const std::string& password) {
  LogLoginBegin(user_name, password);
  // Both addresses must be configured, although this call itself uses only qv_url.
  if (settings_.qv_url.empty() || settings_.sync_url.empty()) {
    QV_LOG_INFO << "login URL_NOFCONFIG_ERROR";
    return URL_NOFCONFIG_ERROR;
  }
  UserCentreCall call(settings_.qv_url, "login", kLoginTexts);
  if (const int rc = SendLogin(call, user_name, password); rc != 0) return rc;
  tessarin::LoginReply reply;
  // A refused sign-in usually comes without the user's data.
  if (!HasEnvelope(call.reply()) || !UserCentreCall::Has(call.reply(), "errno") ||
      !LoginData(call.reply(), &reply))
    return call.Malformed();
  // Reached only with a complete reply. A nonzero errno with user data returns the code from
  // CheckErrno; the same errno without the data has already returned as malformed.
  return call.CheckErrno();
}

int QVTessarinI::FetchUserInfo(const std::string& id_list, const std::string& token,
                               std::string& nickname, std::string& user_id) {
  // The token decides the branch: if one is given, the profile is fetched and `id_list` appears
  // only in the log line. Without a token, `id_list` is what gets asked for and must not be empty.
  const bool profile = !token.empty();
  if (!profile && id_list.empty()) return NO_USER_PARAM_ERROR;
  UserCentreCall call(settings_.qv_url, profile ? "get_user_profile" : "get_user_baseinfo",
                      profile ? kProfileTexts : kBaseInfoTexts);
  if (profile)
    call.Field("token", token);
  else
    call.Field("zelkids", id_list);
  int rc = call.Send();
  if (rc == 0) rc = call.CheckErrno();
  if (rc != 0) return rc;
  const rapidjson::Value& reply = call.reply();
  std::string nick, id;
  if (profile) {
    const rapidjson::Value* user = UserCentreCall::Member(reply, "user");
    if (!HasEnvelope(reply) || !user || !UserCentreCall::String(*user, "zelkid", &id) ||
        !UserCentreCall::String(*user, "nickname", &nick))
      return call.Malformed();
    // Set only after the whole profile has been checked, so a malformed reply cannot make the
    // agent usable.
    usable_.store(true);
  } else {
    const rapidjson::Value* data = UserCentreCall::Member(reply, "data");
    // The test for an empty array must come before [0], which RapidJSON does not allow on one.
    // Only the first entry is read, even if `id_list` names several users.
    if (!HasEnvelope(reply) || !data || !data->IsArray() || data->Empty() ||
        !UserCentreCall::String((*data)[0], "nickname", &nick))
      return JSON_PARSE_ERROR;
  }
  // The outputs change only here, after every check. The base-information branch leaves `user_id`
  // as the caller passed it.
  nickname = nick;
  if (profile) user_id = id;
  QV_LOG_INFO << "GetNickNames zelkids:" << id_list << " nicknames:" << nickname;
  return 0;
}

int QVTessarinI::FetchAccessToken(const std::string& token, std::string& stoken,
                                  std::string& sid) {
  UserCentreCall call(settings_.qv_url, "get_access_token", kAccessTokenTexts);
  call.Field("token", token);
  int rc = call.Send();
  if (rc == 0) rc = call.CheckErrno();
  if (rc != 0) return rc;
  // Read into locals first, so that the caller gets both values or, on failure, keeps both old
  // ones.
  std::string st, si;
  if (!UserCentreCall::Has(call.reply(), "result") ||
      !UserCentreCall::String(call.reply(), "sid", &si) ||
      !UserCentreCall::String(call.reply(), "stoken", &st))
    return call.Malformed();
  stoken = st;
  sid = si;
  return 0;
}

}  // namespace QVCLI_AGENT
