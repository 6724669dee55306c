#include "client/quillon/biz/tarmek_service.h"

#include <QUuid>
#include <stdexcept>

namespace quillon {

namespace {

constexpr int kTimeOutS = 20;
const char kLoginAction[] = "index.php?app=api&mod=UserCenter&act=login";
const char kLibsAction[] = "?m=SkeldaWorld&c=Learn&a=getTermAndSentenceLib";

std::string NewTag() {
  const QUuid uuid = QUuid::createUuid();
  if (uuid.isNull()) throw std::runtime_error("无法生成 GUID");
  return uuid.toString(QUuid::WithoutBraces).toStdString();
}

// The text of "result" is "true": a JSON true, or the text itself.
bool ResultIsTrue(const TJSONObject& reply) {
  const auto it = reply.FindMember("result");
  if (it == reply.MemberEnd()) return false;
  const rapidjson::Value& v = it->value;
  return v.IsTrue() || (v.IsString() && std::string(v.GetString(), v.GetStringLength()) == "true");
}

std::string Text(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

}  // namespace

ITarmekServiceOpertion TTarmekServiceOpertion::Create(TServerAccess::Clock clock) {
  return ITarmekServiceOpertion(new TTarmekServiceOpertion(std::move(clock), NewTag()));
}

TTarmekServiceOpertion::TTarmekServiceOpertion(TServerAccess::Clock clock, std::string tag)
    : service_(std::move(clock)), tag_(std::move(tag)) {}

bool TTarmekServiceOpertion::Login(const std::string& aUserName, const std::string& aPassword,
                                   TAccount& aAccount) {
  aAccount = TAccount();
  const IArcWarpper<TJSONObject> reply = service_.JsonHttpQuery(
      kLoginAction, {"appid", "QV", "username", aUserName, "password", aPassword}, kTimeOutS,
      nullptr);
  if (!reply) return false;
  const bool signed_in = ResultIsTrue(*reply);
  FetchLibs();
  return signed_in;
}

void TTarmekServiceOpertion::FetchLibs() {
  const IArcWarpper<TJSONObject> reply =
      service_.JsonHttpQuery(kLibsAction, {"utag", tag_}, kTimeOutS, nullptr);
  if (!reply) return;
  const auto data = reply->FindMember("data");
  if (data == reply->MemberEnd() || !data->value.IsArray()) return;
  std::map<std::string, std::string> libs;
  for (const rapidjson::Value& lib : data->value.GetArray()) {
    if (!lib.IsObject()) continue;
    const auto id = lib.FindMember("library_id");
    const auto name = lib.FindMember("library_name");
    if (id == lib.MemberEnd() || name == lib.MemberEnd() || !id->value.IsString() ||
        !name->value.IsString())
      continue;
    libs[Text(id->value)] = Text(name->value);  // a later id replaces an earlier one
  }
  libs_ = std::move(libs);
}

}  // namespace quillon
