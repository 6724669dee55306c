#include "client/quillon/biz/tarmek_token.h"

#include "client/framework/http_exchange.h"
#include "client/quillon/biz/variant_path.h"
#include "platform/json_parse.h"

namespace quillon {

namespace {

constexpr int kTimeOutS = 20;
constexpr size_t kMaxReply = size_t{1} << 20;

// The reply as a JSON object whose "result" is true; false otherwise.
bool GetTrue(ts_client::HttpConnection& http, const std::string& url, rapidjson::Document* doc) {
  ts_client::HttpRequestSpec request;
  request.url = url;
  request.connect_timeout_s = kTimeOutS;
  request.read_timeout_s = kTimeOutS;
  request.max_body = kMaxReply;
  const ts_client::HttpReply reply = http.Perform(request);
  if (reply.failure != ts_client::HttpReply::Failure::kNone || reply.status != 200) return false;
  if (ts_platform::ParseJson(reply.body.data(), reply.body.size(), doc) !=
          ts_platform::JsonParse::kOk ||
      !doc->IsObject())
    return false;
  const auto result = doc->FindMember("result");
  return result != doc->MemberEnd() && result->value.IsTrue();
}

bool TextMember(const rapidjson::Document& doc, const char* name, std::string* text) {
  const auto it = doc.FindMember(name);
  if (it == doc.MemberEnd() || !it->value.IsString()) return false;
  text->assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

}  // namespace

bool FetchTarmekToken(const std::string& aUserCentre, const std::string& aUserName,
                      const std::string& aPassword, TTarmekToken& aToken) {
  using ts_client::FormEncode;
  std::string base = aUserCentre;
  if (!base.empty() && base.back() != '/') base += '/';
  ts_client::HttpConnection http;
  rapidjson::Document login, access;
  std::string token;
  if (!GetTrue(http,
               base + "V2_0/user/login/?username=" + FormEncode(aUserName) +
                   "&password=" + FormEncode(aPassword) + "&appid=qv",
               &login) ||
      !TextMember(login, "token", &token))
    return false;
  TTarmekToken got;
  if (!GetTrue(http, base + "V2_0/user/getAccessToken/?token=" + FormEncode(token) + "&appid=qv",
               &access) ||
      !TextMember(access, "stoken", &got.stoken) || !TextMember(access, "sid", &got.sid))
    return false;
  aToken = std::move(got);
  return true;
}

void StoreTarmekToken(TAppConfig& aConfig, const TTarmekToken& aToken) {
  const CVariant login = VarPath(aConfig.Config(), {"login"});
  VarSetItem(login, "tarmek_stoken", aToken.stoken);
  VarSetItem(login, "tarmek_sid", aToken.sid);
}

void get_tarmek_token(TAppConfig& aConfig, const std::string& aUserCentre) {
  try {
    const std::string user = VarAsText(VarItem(aConfig.AppDataConfig(), {"login", "user"}));
    TTarmekToken token;
    if (FetchTarmekToken(aUserCentre, user, aConfig.LoginPassword(), token))
      StoreTarmekToken(aConfig, token);
  } catch (...) {
    // As the call promises: the values stay as they were.
  }
}

}  // namespace quillon
