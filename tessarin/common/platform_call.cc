/*
 * Builds a form POST to the platform, sends it and turns the JSON reply into one int code. The
 * constructors and chained setters fill request_; Run passes it through Send and hands the body to
 * CheckEnvelope, which fills the reply_, err_no_ and msg_ that the accessors read. Setters
 * therefore have to come before Run, and the accessors have something to show only after it.
 */
#include "tessarin/common/platform_call.h"

#include "platform/json_parse.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"

namespace tessarin {

std::string PlatformActionUrl(const std::string& api_base, const std::string& mod,
                              const std::string& act) {
  return api_base + "app=api&mod=" + mod + "&act=" + act;
}

PlatformCall::PlatformCall(std::string op, const std::string& mod, const std::string& act)
    : op_(std::move(op)) {
  auto* settings = CModelSysSetting::Instance();
  request_.url = PlatformActionUrl(settings->GetApiUrl(), mod, act);
  request_.timeout = settings->GetCommonReqTimeout();
}

PlatformCall::PlatformCall(std::string op, const std::string& api_base, const std::string& mod,
                           const std::string& act)
    : PlatformCall(std::move(op), mod, act) {
  // The delegated constructor has already built an address from the settings; only that is
  // replaced here, so the time-out still comes from the settings.
  request_.url = PlatformActionUrl(api_base, mod, act);
}

PlatformCall& PlatformCall::Field(const std::string& name, const std::string& value) {
  request_.fields[name] = value;
  return *this;
}

PlatformCall& PlatformCall::Field(const std::string& name, const char* value) {
  // A std::string must not be built from a null pointer, so null becomes an empty value; the field
  // itself still goes into the form.
  return Field(name, std::string(value ? value : ""));
}

PlatformCall& PlatformCall::Field(const std::string& name, long long value) {
  return Field(name, std::to_string(value));
}

PlatformCall& PlatformCall::Timeout(int seconds) {
  request_.timeout = seconds;
  // Value and unit flag change together; otherwise a request marked as milliseconds would take 30
  // as 30 ms.
  request_.timeout_in_ms = false;
  return *this;
}

PlatformCall& PlatformCall::Require(unsigned members) {
  // Requirements add up over several calls: kErrno (1) and then kData (4) give 5.
  required_ |= members;
  return *this;
}

PlatformCall& PlatformCall::WithoutToken() {
  with_token_ = false;
  // Also drops a token stored by Field or an earlier Send. A "token" passed to Field after this
  // call stays, because the flag only stops Send from filling it in.
  request_.fields.erase("token");
  return *this;
}

PlatformCall& PlatformCall::OnPostFailure(PostFailure mode) {
  post_failure_ = mode;
  return *this;
}

int PlatformCall::Send(HttpResponse* response) {
  // Replaces any "token" the caller set through Field.
  if (with_token_) request_.fields["token"] = CModelSysSetting::Instance()->GetToken();
  return HttpPost(request_, response);
}

const rapidjson::Value* PlatformCall::data() const {
  // FindMember may be called only on an object, and reply_ is null before Run and after a failed
  // one.
  if (!reply_.IsObject()) return nullptr;
  auto it = reply_.FindMember("data");
  return it == reply_.MemberEnd() ? nullptr : &it->value;
}

int PlatformCall::Run(int refusal_code) {
  // Cleared first, so that a failed POST or an empty body leaves nothing of an earlier reply
  // behind.
  reply_.SetNull();
  err_no_ = 0;
  msg_.clear();
  const int posted = Send(&response_);
  if (posted < 0) {
    QV_LOG_ERROR << op_ << " HttpPost failed!";
    // With kKeepTimedOut a -660 is returned as it is; other negative results, such as -1, become
    // HTTP_POST_ERROR.
    if (post_failure_ == PostFailure::kKeepTimedOut && posted == HTTP_TIMED_OUT_ERROR)
      return HTTP_TIMED_OUT_ERROR;
    return HTTP_POST_ERROR;
  }
  if (response_.size() == 0) {
    QV_LOG_ERROR << op_ << " empty response!";
    return NULL_RESPONSE_ERROR;
  }
  return CheckEnvelope(refusal_code);
}

int PlatformCall::CheckEnvelope(int refusal_code) {
  const bool parsed = ts_platform::ParseJson(response_.data(), response_.size(), &reply_) ==
                      ts_platform::JsonParse::kOk;
  // Resetting reply_ makes data() return null after a malformed reply.
  auto bad = [this] {
    QV_LOG_ERROR << op_ << " bad json response!";
    reply_.SetNull();
    return JSON_PARSE_ERROR;
  };
  if (!parsed || !reply_.IsObject()) return bad();
  auto result = reply_.FindMember("result");
  if (result == reply_.MemberEnd() || !result->value.IsBool()) return bad();
  auto no = reply_.FindMember("errno");
  const bool has_errno = no != reply_.MemberEnd() && no->value.IsInt();
  auto msg = reply_.FindMember("msg");
  const bool has_msg = msg != reply_.MemberEnd() && msg->value.IsString();
  if ((required_ & kErrno) && !has_errno) return bad();
  if ((required_ & kMsg) && !has_msg) return bad();
  if ((required_ & kData) && !reply_.HasMember("data")) return bad();
  // Copied only after the checks, so JSON_PARSE_ERROR leaves 0 and an empty text. An errno that is
  // not required and has the wrong type counts as absent.
  if (has_errno) err_no_ = no->value.GetInt();
  if (has_msg) msg_.assign(msg->value.GetString(), msg->value.GetStringLength());
  // Only "result" decides: true with errno 7 returns 0, and err_no() still gives 7.
  if (result->value.GetBool()) return 0;
  QV_LOG_ERROR << op_ << " failed, errno:" << err_no_ << " msg:" << msg_;
  return refusal_code;
}

}  // namespace tessarin
