// The desktop programs' HTTP calls: form POSTs with retries, replies as
// text or as a JSON object, multipart uploads of one file, and downloads
// into memory (client/framework/http_exchange.h does each transfer).
//
// Nothing here throws for the network's sake or logs: a failed call gives
// a null result (or false) and leaves a TError with one of the codes of
// client/framework/framework_codes.h in the caller's slot. Every call makes
// its own connection; TServerAccess keeps nothing between calls but its
// base address, so one object may serve several threads once that is set.
// Calls block their thread, for up to four tries with the read time-out
// each: run them on a worker, never on the UI thread.
//
//   TServerAccess access;
//   access.SetActionUrl(api_base);
//   IError error;
//   auto reply = access.JsonHttpQuery("index.php?app=api&mod=UserCenter&act=login",
//                                     {"appid", "QV", "username", name}, 20, &error);
#pragma once

#include <QStringConverter>

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "client/framework/arc.h"
#include "client/framework/error.h"
#include "client/framework/http_query_result.h"

// Request parameters: name, value, name, value...; a last name without a
// value is not sent.
using TParams = std::vector<std::string>;

class TServerAccess {
 public:
  // What the retries of HttpQuery measure and wait with: a millisecond
  // tick count and a sleep. Tests inject their own.
  struct Clock {
    std::function<uint64_t()> now_ms;
    std::function<void(int ms)> sleep_ms;
    static Clock Steady();
  };

  // The pause between two tries of HttpQuery, and their number.
  static constexpr int kRetryPauseMs = 217;
  static constexpr int kTries = 4;

  explicit TServerAccess(Clock clock = Clock::Steady());

  const std::string& ActionUrl() const { return action_url_; }
  // A non-empty address gets a trailing '/' when it has none.
  void SetActionUrl(const std::string& url);

  // One POST of the parameters as a form (values URL-encoded), with the
  // read time-out `aTimeOut` seconds. Unless aIgnoreResponseCode, a status
  // other than 200 fails.
  IHttpQueryResult HttpQueryOnce(const std::string& aUrl, const TParams& aParams, int aTimeOut,
                                 bool aIgnoreResponseCode, PtrError aError);
  // HttpQueryOnce, tried up to four times, kRetryPauseMs apart, while less
  // than aTimeOut seconds have passed since the start; the slot gets the
  // error of the last try.
  IHttpQueryResult HttpQuery(const std::string& aUrl, const TParams& aParams, int aTimeOut,
                             bool aIgnoreResponseCode, PtrError aError);
  IHttpQueryResult HttpQuery(const std::string& aUrl, const TParams& aParams, int aTimeOut,
                             PtrError aError) {
    return HttpQuery(aUrl, aParams, aTimeOut, false, aError);
  }

  // HttpQuery with the reply decoded from aEncoding into aString (UTF-8).
  // False, with aString empty, when the query or the decoding failed.
  bool StringHttpQueryByUrl(const std::string& aUrl, const TParams& aParams, int aTimeOut,
                            QStringConverter::Encoding aEncoding, std::string& aString,
                            PtrError aError);
  // The same on ActionUrl() + aAction (ActionUrl() alone for "").
  bool StringHttpQueryByAction(const std::string& aAction, const TParams& aParams, int aTimeOut,
                               QStringConverter::Encoding aEncoding, std::string& aString,
                               PtrError aError);

  // HttpQuery with the reply judged as a JSON object (UTF-8; not empty,
  // no HTML page, an object). Null when the query failed or the reply is
  // refused (kHttpBadReply).
  IArcWarpper<TJSONObject> JsonHttpQueryByUrl(const std::string& aUrl, const TParams& aParams,
                                              int aTimeOut, PtrError aError);
  IArcWarpper<TJSONObject> JsonHttpQuery(const std::string& aAction, const TParams& aParams,
                                         int aTimeOut, PtrError aError);

  // A multipart POST of one field "file" carrying aStream's bytes (from its
  // position) under aFileName. A status other than 200 fails.
  IHttpQueryResult Upload(const std::string& aUrl, const std::string& aFileName,
                          std::istream& aStream, int aTimeOut, PtrError aError);
  // Upload to ActionUrl() + aAction, the reply judged as by JsonHttpQuery.
  IArcWarpper<TJSONObject> JsonUpload(const std::string& aAction, const std::string& aFileName,
                                      std::istream& aStream, int aTimeOut, PtrError aError);
  // The same with the bytes of a local file, under aFileName or, when that
  // is empty, the local file's own name without its folders. The file is
  // held with a shared lock while it is read; one that cannot be opened or
  // locked gives kHttpNoResult.
  IArcWarpper<TJSONObject> JsonUpload(const std::string& aAction, const std::string& aFileName,
                                      const std::string& aLocalFileName, int aTimeOut,
                                      PtrError aError);

  // A GET into memory. 404 gives kHttpNotFound, another status but 200
  // kHttpDownloadFailed.
  IHttpQueryResult Download(const std::string& aUrl, int aTimeOut, PtrError aError);
  // Download, with the body handed over as a stream.
  IArcWarpper<std::istream> StreamDownload(const std::string& aUrl, int aTimeOut, PtrError aError);

 private:
  // Refusals of JsonHttpQuery's judging: the text of the error, or empty
  // when the body is a JSON object, which then is in *object.
  static std::string JudgeJson(const THttpQueryResult& result, IArcWarpper<TJSONObject>* object);
  IArcWarpper<TJSONObject> JsonOf(const IHttpQueryResult& result, uint32_t no_result_code,
                                  PtrError aError);

  Clock clock_;
  std::string action_url_;
};
