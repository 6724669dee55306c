// The convention every call to the platform's API follows, in one place:
//
//   address  the API base from the settings, then directly
//            "app=api&mod=<mod>&act=<act>" (the base ends with '?');
//   form     the call's fields plus "token" from the settings;
//   time-out the settings' common request time-out in seconds, unless the
//            call sets another (the library list and sync calls use the sync
//            request time-out);
//   reply    a JSON object whose Boolean "result" says success; on false the
//            call logs "errno" and "msg" with its name and returns its own
//            refusal code.
//
// Codes: HTTP_POST_ERROR when the POST fails (callers that keep time-outs
// apart get HTTP_TIMED_OUT_ERROR unchanged), NULL_RESPONSE_ERROR for an empty
// body, JSON_PARSE_ERROR for a body that is no JSON object, lacks a required
// member, or has a member of the wrong type.
//
//   PlatformCall call("CreateLib", "Lib", "create_lib");
//   call.Field("name", name).Field("type", 1).Require(PlatformCall::kData);
//   int rc = call.Run(kCreateLibRefused);
//   if (rc == 0 && call.data()->IsObject()) ...
//
// A call object serves one request and is used by one thread.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "tessarin/common/http_handler.h"
#include "tessarin/common/result_codes.h"

namespace tessarin {

// `api_base` followed by "app=api&mod=<mod>&act=<act>".
std::string PlatformActionUrl(const std::string& api_base, const std::string& mod,
                              const std::string& act);

class PlatformCall {
 public:
  // Reply members that a call needs besides "result": "errno" (an integer),
  // "msg" (a text), "data" (any type; the caller checks it).
  enum Member : unsigned { kErrno = 1, kMsg = 2, kData = 4 };

  // How a failed POST is reported: the models report every failure as
  // HTTP_POST_ERROR; the servant's own calls keep HTTP_TIMED_OUT_ERROR.
  enum class PostFailure { kAsPostError, kKeepTimedOut };

  // `op` names the operation in log lines. The address and the time-out are
  // taken from the settings now; the token when the call is sent.
  PlatformCall(std::string op, const std::string& mod, const std::string& act);
  // The same against `api_base` instead of the settings' (the servant's
  // user-centre calls, which run before any user environment sets it).
  PlatformCall(std::string op, const std::string& api_base, const std::string& mod,
               const std::string& act);

  PlatformCall& Field(const std::string& name, const std::string& value);
  PlatformCall& Field(const std::string& name, const char* value);
  PlatformCall& Field(const std::string& name, long long value);
  PlatformCall& Field(const std::string& name, int value) {
    return Field(name, static_cast<long long>(value));
  }
  PlatformCall& Timeout(int seconds);
  PlatformCall& Require(unsigned members);
  // For the sign-in calls, which send their own fields instead.
  PlatformCall& WithoutToken();
  PlatformCall& OnPostFailure(PostFailure mode);

  // Sends the call and reads the reply envelope: 0 when "result" is true,
  // `refusal_code` when it is false, else one of the codes above.
  int Run(int refusal_code);

  // Sends the call without reading the reply, for replies that are not the
  // JSON envelope (the zipped BSON of the sync calls). HttpPost's code.
  int Send(HttpResponse* response);

  const HttpRequest& request() const { return request_; }
  // The raw reply body of the last Run.
  std::string body() const { return response_.Body(); }
  // After Run returned 0 or the refusal code: the parsed reply.
  const rapidjson::Document& reply() const { return reply_; }
  // "data", or null when the reply has none.
  const rapidjson::Value* data() const;
  // "errno" and "msg" of the reply; 0 and empty when absent.
  int err_no() const { return err_no_; }
  const std::string& msg() const { return msg_; }

 private:
  int CheckEnvelope(int refusal_code);

  std::string op_;
  HttpRequest request_;
  unsigned required_ = 0;
  bool with_token_ = true;
  PostFailure post_failure_ = PostFailure::kAsPostError;
  HttpResponse response_;
  rapidjson::Document reply_;
  int err_no_ = 0;
  std::string msg_;
};

}  // namespace tessarin
