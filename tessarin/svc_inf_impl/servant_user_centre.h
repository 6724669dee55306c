// The two user-centre calls whose replies sign a user in: the platform's
// login and its access-token check. Each only reads the reply; the servant
// changes its state afterwards, and only on success.
#pragma once

#include <string>

namespace tessarin {

struct LoginReply {
  std::string user_id;   // "zelkid"
  std::string nickname;
  std::string token;
};

// The "login" call: 0 with `out` filled when the reply is an object whose
// "errno" is 0 and which has "result", "msg" and "data" with the texts
// "zelkid", "nickname" and "token"; else the failure (-660, -682, -683,
// -681, or the negative errno) with `out` untouched.
int FetchLogin(const std::string& qv_url, const std::string& user_name,
               const std::string& password, LoginReply* out);

// The "check_access_token" call: 0 with `out` filled when "result" is true
// and the reply has "data" with "zelkid" and "nickname", and a top-level
// "token"; CHECK_ACCESSTOKEN_ERROR when "result" is false; else the failure.
int CheckAccessTokenCall(const std::string& qv_url, const std::string& stoken,
                         const std::string& sid, LoginReply* out);

}  // namespace tessarin
