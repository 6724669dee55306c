// The user centre's access token pair (stoken, sid), which the platform's
// web library manager page takes in its address.
//
// Two GETs on the user centre (the "user_centre" endpoint of
// client/quillon/biz/client_endpoints.h) through one libcurl handle, made
// and freed by the call: "V2_0/user/login/" with the user name and the
// password, then "V2_0/user/getAccessToken/" with the token it gave, values
// URL-encoded. The peer takes the password in the query, so it goes so,
// over the https of the built-in address, and no address of these requests
// is logged. Each request may take 20 s to connect and 20 s per silence.
//
// On a worker: read the account on the main thread, fetch on the worker,
// store on the main thread again, since the settings maps are the main
// thread's:
//
//   TTarmekToken token;
//   if (FetchTarmekToken(ClientEndpoints().user_centre, user, password, token))
//     ... on the main thread: StoreTarmekToken(AppConfig(), token);
#pragma once

#include <string>

#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/client_endpoints.h"

namespace quillon {

struct TTarmekToken {
  std::string stoken;
  std::string sid;
};

// Both requests; true with the pair when each answered JSON whose "result"
// is true, and the second its "stoken" and "sid" as texts. Any thread.
bool FetchTarmekToken(const std::string& aUserCentre, const std::string& aUserName,
                      const std::string& aPassword, TTarmekToken& aToken);

// login.tarmek_stoken and login.tarmek_sid of the in-memory Config.
void StoreTarmekToken(TAppConfig& aConfig, const TTarmekToken& aToken);

// The whole, blocking: login.user and the password of AppDataConfig, the
// fetch, and the store. Every failure is dropped; the two values then stay
// as they were.
void get_tarmek_token(TAppConfig& aConfig = AppConfig(),
                      const std::string& aUserCentre = ClientEndpoints().user_centre);

}  // namespace quillon
