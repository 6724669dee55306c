#include "client/framework/server_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "client/framework/framework_codes.h"
#include "client/framework/http_exchange.h"
#include "platform/json_parse.h"

namespace {

using ts_client::HttpReply;
using ts_client::HttpRequestSpec;

// Downloads are setup files and documents; a reply beyond this is refused
// rather than held in memory.
constexpr size_t kMaxDownloadBytes = size_t{1} << 30;
// Characters of a download's file name that are kept.
constexpr size_t kMaxFileNameChars = 10000;

IError MakeError(uint32_t code, std::string message) {
  return std::make_shared<TError>(code, std::move(message));
}

// The first `chars` characters of UTF-8 text.
std::string_view Utf8Prefix(std::string_view text, size_t chars) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (lead && seen++ == chars) break;
  }
  return text.substr(0, i);
}

std::string FormBody(const TParams& params) {
  std::string body;
  body.reserve(512);
  for (size_t i = 0; i + 1 < params.size(); i += 2) {
    if (i) body += '&';
    body += params[i];
    body += '=';
    body += ts_client::FormEncode(params[i + 1]);
  }
  return body;
}

// The text after "filename=", without enclosing quotes or later parameters.
std::string DispositionFileName(const std::string& header) {
  const char kKey[] = "filename=";
  size_t at = std::string::npos;
  for (size_t i = 0; i + sizeof(kKey) - 1 <= header.size() && at == std::string::npos; ++i)
    if (::strncasecmp(header.c_str() + i, kKey, sizeof(kKey) - 1) == 0) at = i + sizeof(kKey) - 1;
  if (at == std::string::npos) return std::string();
  std::string_view name = std::string_view(header).substr(at);
  if (!name.empty() && name.front() == '"') {
    name.remove_prefix(1);
    name = name.substr(0, name.find('"'));
  } else {
    name = name.substr(0, name.find(';'));
  }
  return std::string(Utf8Prefix(name, kMaxFileNameChars));
}

// The failure of a transfer as the caller's error; true when there was one.
bool ReportFailure(const HttpReply& reply, bool read_time_out_counts, PtrError slot) {
  if (reply.failure == HttpReply::Failure::kNone) return false;
  const bool timed_out = read_time_out_counts && reply.failure == HttpReply::Failure::kReadTimedOut;
  TError::SetError(
      slot,
      MakeError(timed_out ? ts_client::kHttpTimedOut : ts_client::kHttpRequestFailed, reply.error));
  return true;
}

HttpRequestSpec Spec(const std::string& url, int time_out_s) {
  HttpRequestSpec spec;
  spec.url = url;
  spec.connect_timeout_s = time_out_s;
  spec.read_timeout_s = time_out_s;
  return spec;
}

}  // namespace

TServerAccess::Clock TServerAccess::Clock::Steady() {
  return Clock{
      [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
      },
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
}

TServerAccess::TServerAccess(Clock clock) : clock_(std::move(clock)) {}

void TServerAccess::SetActionUrl(const std::string& url) {
  action_url_ = url;
  if (!action_url_.empty() && action_url_.back() != '/') action_url_ += '/';
}

IHttpQueryResult TServerAccess::HttpQueryOnce(const std::string& aUrl, const TParams& aParams,
                                              int aTimeOut, bool aIgnoreResponseCode,
                                              PtrError aError) {
  HttpRequestSpec spec = Spec(aUrl, aTimeOut);
  spec.post = true;
  spec.headers = {"Cache-Control: no-cache", "Content-Type: application/x-www-form-urlencoded"};
  spec.form = FormBody(aParams);
  HttpReply reply = ts_client::PerformHttp(spec);
  if (ReportFailure(reply, true, aError)) return nullptr;
  if (!aIgnoreResponseCode && reply.status != 200) {
    TError::SetError(
        aError, MakeError(ts_client::kHttpRequestFailed, "status " + std::to_string(reply.status)));
    return nullptr;
  }
  return std::make_shared<THttpQueryResult>(static_cast<int32_t>(reply.status),
                                            std::move(reply.body));
}

IHttpQueryResult TServerAccess::HttpQuery(const std::string& aUrl, const TParams& aParams,
                                          int aTimeOut, bool aIgnoreResponseCode, PtrError aError) {
  const uint64_t start = clock_.now_ms();
  for (int tried = 1;; ++tried) {
    IError error;
    if (IHttpQueryResult result =
            HttpQueryOnce(aUrl, aParams, aTimeOut, aIgnoreResponseCode, &error))
      return result;
    if (clock_.now_ms() - start >= static_cast<uint64_t>(aTimeOut) * 1000) {
      TError::SetError(aError, MakeError(ts_client::kHttpTimedOut,
                                         "out of time after " + std::to_string(tried) + " tries"));
      return nullptr;
    }
    if (tried == kTries) {
      TError::SetError(aError,
                       error ? error : MakeError(ts_client::kHttpTimedOut, "no try answered"));
      return nullptr;
    }
    clock_.sleep_ms(kRetryPauseMs);
  }
}

bool TServerAccess::StringHttpQueryByUrl(const std::string& aUrl, const TParams& aParams,
                                         int aTimeOut, QStringConverter::Encoding aEncoding,
                                         std::string& aString, PtrError aError) {
  aString.clear();
  IHttpQueryResult result = HttpQuery(aUrl, aParams, aTimeOut, aError);
  if (!result) {
    TError::SetErrorIfNil(aError, MakeError(ts_client::kHttpRequestFailed, "no result"));
    return false;
  }
  std::optional<std::string> text = result->AsString(aEncoding);
  if (!text) {
    TError::SetError(aError, MakeError(ts_client::kHttpBadReply, "the reply does not decode"));
    return false;
  }
  aString = std::move(*text);
  return true;
}

bool TServerAccess::StringHttpQueryByAction(const std::string& aAction, const TParams& aParams,
                                            int aTimeOut, QStringConverter::Encoding aEncoding,
                                            std::string& aString, PtrError aError) {
  return StringHttpQueryByUrl(action_url_ + aAction, aParams, aTimeOut, aEncoding, aString, aError);
}

std::string TServerAccess::JudgeJson(const THttpQueryResult& result,
                                     IArcWarpper<TJSONObject>* object) {
  const std::optional<std::string> text = result.AsString(QStringConverter::Utf8);
  if (!text) return "the reply is not UTF-8";
  if (text->empty()) return "the reply is empty";
  std::string_view head = Utf8Prefix(*text, 20);
  while (!head.empty() && static_cast<unsigned char>(head.front()) <= ' ') head.remove_prefix(1);
  if (head.size() >= 6 && ::strncasecmp(head.data(), "<html>", 6) == 0)
    return "the reply is an HTML page";
  auto value = std::make_shared<TJSONValue>();
  if (ts_platform::ParseJson(text->data(), text->size(), value.get()) !=
      ts_platform::JsonParse::kOk)
    return "the reply is not JSON";
  if (!value->IsObject()) return "the reply is not a JSON object";
  *object = TArc::WarpForCast(value);
  return std::string();
}

IArcWarpper<TJSONObject> TServerAccess::JsonOf(const IHttpQueryResult& result,
                                               uint32_t no_result_code, PtrError aError) {
  if (!result) {
    TError::SetErrorIfNil(aError, MakeError(no_result_code, "no result"));
    return nullptr;
  }
  IArcWarpper<TJSONObject> object;
  const std::string refused = JudgeJson(*result, &object);
  if (refused.empty()) return object;
  TError::SetError(aError, MakeError(ts_client::kHttpBadReply, refused));
  return nullptr;
}

IArcWarpper<TJSONObject> TServerAccess::JsonHttpQueryByUrl(const std::string& aUrl,
                                                           const TParams& aParams, int aTimeOut,
                                                           PtrError aError) {
  return JsonOf(HttpQuery(aUrl, aParams, aTimeOut, aError), ts_client::kHttpRequestFailed, aError);
}

IArcWarpper<TJSONObject> TServerAccess::JsonHttpQuery(const std::string& aAction,
                                                      const TParams& aParams, int aTimeOut,
                                                      PtrError aError) {
  return JsonHttpQueryByUrl(action_url_ + aAction, aParams, aTimeOut, aError);
}

IHttpQueryResult TServerAccess::Upload(const std::string& aUrl, const std::string& aFileName,
                                       std::istream& aStream, int aTimeOut, PtrError aError) {
  HttpRequestSpec spec = Spec(aUrl, aTimeOut);
  spec.post = true;
  spec.file_field = "file";
  spec.file_name = aFileName;
  spec.file = &aStream;
  HttpReply reply = ts_client::PerformHttp(spec);
  if (ReportFailure(reply, false, aError)) return nullptr;
  if (reply.status != 200) {
    TError::SetError(
        aError, MakeError(ts_client::kHttpRequestFailed, "status " + std::to_string(reply.status)));
    return nullptr;
  }
  return std::make_shared<THttpQueryResult>(static_cast<int32_t>(reply.status),
                                            std::move(reply.body));
}

IArcWarpper<TJSONObject> TServerAccess::JsonUpload(const std::string& aAction,
                                                   const std::string& aFileName,
                                                   std::istream& aStream, int aTimeOut,
                                                   PtrError aError) {
  return JsonOf(Upload(action_url_ + aAction, aFileName, aStream, aTimeOut, aError),
                ts_client::kHttpNoResult, aError);
}

IArcWarpper<TJSONObject> TServerAccess::JsonUpload(const std::string& aAction,
                                                   const std::string& aFileName,
                                                   const std::string& aLocalFileName, int aTimeOut,
                                                   PtrError aError) {
  const std::string own_name = aLocalFileName.substr(aLocalFileName.rfind('/') + 1);
  // The shared lock keeps out writers that lock as well while the file is read.
  const int fd = ::open(aLocalFileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  std::ifstream file;
  if (usable) file.open(aLocalFileName, std::ios::binary);
  IArcWarpper<TJSONObject> json;
  if (file.is_open())
    json = JsonUpload(aAction, aFileName.empty() ? own_name : aFileName, file, aTimeOut, aError);
  else
    TError::SetError(aError, MakeError(ts_client::kHttpNoResult, "cannot read " + own_name));
  if (fd >= 0) ::close(fd);
  return json;
}

IHttpQueryResult TServerAccess::Download(const std::string& aUrl, int aTimeOut, PtrError aError) {
  HttpRequestSpec spec = Spec(aUrl, aTimeOut);
  spec.headers = {"Accept-Language: zh-cn"};
  spec.max_body = kMaxDownloadBytes;
  HttpReply reply = ts_client::PerformHttp(spec);
  if (ReportFailure(reply, false, aError)) return nullptr;
  if (reply.status != 200) {
    TError::SetError(aError, MakeError(reply.status == 404 ? ts_client::kHttpNotFound
                                                           : ts_client::kHttpDownloadFailed,
                                       "status " + std::to_string(reply.status)));
    return nullptr;
  }
  return std::make_shared<THttpQueryResult>(static_cast<int32_t>(reply.status),
                                            std::move(reply.body),
                                            DispositionFileName(reply.content_disposition));
}

IArcWarpper<std::istream> TServerAccess::StreamDownload(const std::string& aUrl, int aTimeOut,
                                                        PtrError aError) {
  IHttpQueryResult result = Download(aUrl, aTimeOut, aError);
  if (!result) {
    TError::SetErrorIfNil(aError, MakeError(ts_client::kHttpNoResult, "no result"));
    return nullptr;
  }
  try {
    return result->AsStream();
  } catch (const std::exception& e) {
    TError::SetError(aError, std::make_shared<TError>(ts_client::kHttpBadReply, e));
    return nullptr;
  }
}
