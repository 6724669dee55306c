// Sign-in and token operations. A sign-in replaces the user only once the
// platform has accepted it: a failed one leaves the signed-in user, the
// token, the environment and the group as they were.
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/svc_inf_impl/servant_user_centre.h"

namespace QVCLI_AGENT {

namespace {

constexpr int kAttempts = 3;
// The pause falls between calls, not after the last one: three failing calls wait twice, 1000 ms
// in all, on top of the time of the calls themselves.
constexpr std::chrono::milliseconds kAttemptPause(500);

}  // namespace

// Returns 0 at the first success, otherwise the code of the last call. The callable may run up to
// three times, so a failed run must leave nothing behind that a repeat would trip over.
int QVTessarinI::Attempts(const std::function<int()>& attempt) {
  int rc = 0;
  for (int i = 0; i < kAttempts; ++i) {
    rc = attempt();
    if (rc == 0) break;
    if (i + 1 < kAttempts) sleeper_(kAttemptPause);
  }
  return rc;
}

// Works in two steps, each with its own attempts: VerifyLogin checks the credentials while the old
// user stays in place, then DoLogin fetches the new user and switches to it. The lock covers only
// the first step, pauses included; it has to be released before the second, because SwitchUser
// takes the same non-recursive mutex.
int QVTessarinI::Login(std::string userName, std::string password, std::string& userId,
                       std::string& nicknameAndToken, const Ice::Current&) {
  EntryChecks("Login", kStamp);
  QV_LOG_INFO << "begin logout...";
  {
    std::lock_guard<std::mutex> lock(signin_mutex_);
    const int rc = Attempts([&] { return VerifyLogin(userName, password); });
    if (rc != 0) {
      // The previous user's id, as before; never the token.
      userId = user_id_;
      nicknameAndToken.clear();
      QV_LOG_INFO << "login failed, old usrid:" << user_id_;
      return rc;
    }
  }
  QV_LOG_INFO << "end logout...";
  const std::string name = TrimText(userName);
  const int rc = Attempts([&] { return DoLogin(name, password, userId, nicknameAndToken); });
  if (rc == 0) {
    usable_.store(true);
  } else {
    // DoLogin fails only before it calls SwitchUser, so the user reported here is still the
    // previous one.
    userId = SignedInUser();
    nicknameAndToken.clear();
  }
  return rc;
}

int QVTessarinI::DoLogin(const std::string& user_name, const std::string& password,
                         std::string& user_id, std::string& login_text) {
  tessarin::LoginReply reply;
  const int rc = tessarin::FetchLogin(settings_.qv_url, user_name, password, &reply);
  if (rc != 0) return rc;
  if (reply.nickname.empty()) QV_LOG_ERROR << "GetNickNames failed, no result";
  std::string text = reply.nickname;
  // The text is the nickname, a comma and the token: "Ann" and "T1" give "Ann,T1". Without a token
  // there is no comma, and an empty nickname is only logged, which gives ",T1".
  if (!reply.token.empty()) text += "," + reply.token;
  QV_LOG_INFO << "==nicknm:" << reply.nickname;
  SwitchUser(reply.user_id, reply.token, &text);
  user_id = reply.user_id;
  login_text = text;
  QV_LOG_INFO << "login end......";
  return 0;
}

// The old environment is stopped, its connections closed and the group cleared before the new id
// is set. StartUserEnvironment then runs with signin_mutex_ held, as in LoginByQvtoken, so it must
// not lock that mutex itself. A null login_text leaves login_text_ as it was.
void QVTessarinI::SwitchUser(const std::string& user_id, const std::string& token,
                             const std::string* login_text) {
  StopAndClose();
  CModelSysSetting::Instance()->SetUserID(user_id);
  std::lock_guard<std::mutex> lock(signin_mutex_);
  user_id_ = user_id;
  token_ = token;
  if (login_text) login_text_ = *login_text;
  StartUserEnvironment();
}

void QVTessarinI::StopAndClose() {
  StopUserEnvironment();
  CConnectionPool::CloseAllConn();
  CModelLibrary::Instance()->ClearGroupID();
}

int QVTessarinI::LoginByQvtoken(std::string qvtoken, std::string& userId, std::string& nickname,
                                const Ice::Current&) {
  EntryChecks("LoginByQvtoken", kStamp);
  userId.clear();
  nickname.clear();
  // With empty ids the token decides whose data is fetched; GetNickNames makes the same call the
  // other way round, with ids and no token.
  const int rc = FetchUserInfo(std::string(), qvtoken, nickname, userId);
  QV_LOG_INFO << " nickname:" << nickname << " usrid:" << userId;
  if (rc == 0) {
    SwitchUser(userId, qvtoken, nullptr);
    return 0;
  }
  // Starting the stored user's environment does not turn the failure into a success: rc is still
  // returned, and user_id_ and token_ are not touched in this branch.
  if (!env_started_.load()) {
    // The stored user's environment, which the failed start never made.
    StopAndClose();
    std::lock_guard<std::mutex> lock(signin_mutex_);
    StartUserEnvironment();
  } else {
    QV_LOG_ERROR << "LoginByQvtoken failed,ret=" << rc;
  }
  return rc;
}

int QVTessarinI::CheckAccessToken(std::string stoken, std::string sid, std::string& token,
                                  const Ice::Current&) {
  EntryChecks("CheckAccessToken", kStamp);
  // Cleared first, so a refused check hands back an empty token rather than the caller's old text.
  token.clear();
  tessarin::LoginReply reply;
  const int rc = tessarin::CheckAccessTokenCall(settings_.qv_url, stoken, sid, &reply);
  if (rc != 0) return rc;
  SwitchUser(reply.user_id, reply.token, nullptr);
  token = reply.token;
  usable_.store(true);
  return 0;
}

int QVTessarinI::Logout(std::string userId, const Ice::Current&) {
  EntryChecks("Logout", kStamp);
  if (!IsSignedInUser(userId)) {
    QV_LOG_ERROR << "logout NONE_LOGIN_ERROR";
    return NONE_LOGIN_ERROR;
  }
  StopAndClose();
  return 0;
}

int QVTessarinI::GetAccessToken(std::string token, std::string& stoken, std::string& sid,
                                const Ice::Current&) {
  if (const int rc = EntryChecks("GetAccessToken", kStamp | kUsable); rc != 0) return rc;
  return FetchAccessToken(token, stoken, sid);
}

int QVTessarinI::GetStokenSid(std::string userId, std::string& stoken, std::string& sid,
                              const Ice::Current&) {
  if (const int rc = EntryChecks("GetStokenSid", kStamp | kUsable); rc != 0) return rc;
  if (!IsSignedInUser(userId)) {
    QV_LOG_ERROR << "GetStokenSid failed, NONE_LOGIN_ERROR";
    return NONE_LOGIN_ERROR;
  }
  std::string token;
  {
    // The token is copied under the lock and used after its release, so the fetch does not hold up
    // a sign-in.
    std::lock_guard<std::mutex> lock(signin_mutex_);
    token = token_;
  }
  return FetchAccessToken(token, stoken, sid);
}

int QVTessarinI::GetNickNames(std::string zelkIds, std::string& nickname, const Ice::Current&) {
  EntryChecks("GetNickNames", kStamp);
  std::string user_id;
  return FetchUserInfo(zelkIds, std::string(), nickname, user_id);
}

}  // namespace QVCLI_AGENT
