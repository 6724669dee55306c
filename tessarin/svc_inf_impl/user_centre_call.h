// One call to the platform's user centre: a form POST to
// "<QV_URL>app=api&mod=UserCenter&act=<action>" with only the call's own
// fields (no "token" is added) and the settings' common request time-out,
// then a JSON reply whose members the caller checks step by step.
//
// Failures are logged with the caller's messages. Replies of the sign-in
// and token calls carry secrets, so their bodies are never logged; nor are
// the form fields, which hold passwords and tokens.
//
//   UserCentreCall call(qv_url, "get_access_token", kAccessTokenTexts);
//   call.Field("token", token);
//   int rc = call.Send();                  // 0 with an object reply
//   if (rc == 0) rc = call.CheckErrno();   // 0, -errno or -681
//   if (rc == 0 && !call.String(call.reply(), "sid", &sid)) rc = call.Malformed();
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <unordered_map>

namespace tessarin {

// What one caller logs for each failure.
struct UserCentreTexts {
  const char* post_failed;  // the POST failed (not a time-out)
  const char* empty;        // an empty body
  const char* malformed;    // no JSON object, a member missing or mistyped
  const char* errno_text;   // followed by the errno
  bool log_body;            // whether the malformed line may show the body
};

class UserCentreCall {
 public:
  UserCentreCall(const std::string& qv_url, const std::string& action,
                 const UserCentreTexts& texts);

  UserCentreCall& Field(const std::string& name, const std::string& value);

  // Posts and parses: 0 when the reply is a JSON object; else
  // HTTP_TIMED_OUT_ERROR, HTTP_POST_ERROR, NULL_RESPONSE_ERROR or
  // JSON_PARSE_ERROR, each logged.
  int Send();

  // "errno" of the reply: 0 when it is 0; its negative when it is a
  // positive 32-bit number (logged); JSON_PARSE_ERROR when it is missing or
  // anything else (logged), since a negated errno of another sign or size
  // would read as success or overflow.
  int CheckErrno();
  // Logs the malformed-reply line and gives JSON_PARSE_ERROR.
  int Malformed();

  const rapidjson::Document& reply() const { return reply_; }
  const std::string& body() const { return body_; }

  // Whether `object` is an object with member `name`.
  static bool Has(const rapidjson::Value& object, const char* name);
  // Member `name` of `object` when it is an object; null otherwise.
  static const rapidjson::Value* Member(const rapidjson::Value& object, const char* name);
  // Member `name` as a text: false when absent or not a JSON string.
  static bool String(const rapidjson::Value& object, const char* name, std::string* out);

 private:
  std::string qv_url_;
  std::string action_;
  UserCentreTexts texts_;
  std::unordered_map<std::string, std::string> fields_;
  std::string body_;
  rapidjson::Document reply_;
};

}  // namespace tessarin
