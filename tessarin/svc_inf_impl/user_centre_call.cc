/*
 * Collects form fields, posts them to one user-centre action and gives the caller a parsed JSON
 * object to pick apart. Send has to come before CheckErrno and the member look-ups, as it fills
 * the body and the reply they work on. Unfit replies, whether found here or by the caller, end in
 * Malformed, so they share one log line and one code.
 */
#include "tessarin/svc_inf_impl/user_centre_call.h"

#include <climits>

#include "platform/json_parse.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/platform_call.h"

namespace tessarin {

namespace {

constexpr char kModule[] = "UserCenter";

}  // namespace

UserCentreCall::UserCentreCall(const std::string& qv_url, const std::string& action,
                               const UserCentreTexts& texts)
    : qv_url_(qv_url), action_(action), texts_(texts) {}

UserCentreCall& UserCentreCall::Field(const std::string& name, const std::string& value) {
  fields_[name] = value;
  return *this;
}

int UserCentreCall::Send() {
  tessarin::PlatformCall call(action_, qv_url_, kModule, action_);
  call.WithoutToken();
  for (const auto& field : fields_) call.Field(field.first, field.second);
  HttpResponse response;
  const int posted = call.Send(&response);
  // Told apart first, since the next test folds other negative results into HTTP_POST_ERROR.
  if (posted == HTTP_TIMED_OUT_ERROR) {
    QV_LOG_ERROR << "HTTP_TIMED_OUT_ERROR";
    return HTTP_TIMED_OUT_ERROR;
  }
  if (posted < 0) {
    QV_LOG_ERROR << texts_.post_failed;
    return HTTP_POST_ERROR;
  }
  body_ = response.Body();
  if (body_.empty()) {
    QV_LOG_ERROR << texts_.empty;
    return NULL_RESPONSE_ERROR;
  }
  // Valid JSON such as [1,2] is refused too, because the later steps look members up by name.
  if (ts_platform::ParseJson(body_.data(), body_.size(), &reply_) != ts_platform::JsonParse::kOk ||
      !reply_.IsObject())
    return Malformed();
  return 0;
}

int UserCentreCall::CheckErrno() {
  const rapidjson::Value* no = Member(reply_, "errno");
  if (!no || !no->IsInt64()) return Malformed();
  const int64_t value = no->GetInt64();
  if (value == 0) return 0;
  // Checked on 64 bits before the cast: 12 gives -12, while 1099511627776 would be cut to 0 and
  // read as success.
  if (value < 0 || value > INT_MAX) return Malformed();
  QV_LOG_ERROR << texts_.errno_text << value;
  return -static_cast<int>(value);
}

int UserCentreCall::Malformed() {
  if (texts_.log_body)
    QV_LOG_ERROR << texts_.malformed << body_;
  else
    QV_LOG_ERROR << texts_.malformed;
  return JSON_PARSE_ERROR;
}

bool UserCentreCall::Has(const rapidjson::Value& object, const char* name) {
  return Member(object, name) != nullptr;
}

const rapidjson::Value* UserCentreCall::Member(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

bool UserCentreCall::String(const rapidjson::Value& object, const char* name, std::string* out) {
  const rapidjson::Value* value = Member(object, name);
  if (!value || !value->IsString()) return false;
  // Passing the length keeps a text with an embedded zero byte whole.
  out->assign(value->GetString(), value->GetStringLength());
  return true;
}

}  // namespace tessarin
