// One HTTP request over libcurl, redirects included: the transfer under
// TServerAccess, for any code of the desktop programs that talks HTTP.
//
// Each call makes its own easy handle. Only http and https are spoken, on
// the first request and on every redirect; a redirect from https to http
// is refused, so nothing that went encrypted is sent again in the clear.
// Certificates are checked. Redirects are followed as browsers do: 301, 302
// and 303 go on as a GET without the body, 307 and 308 repeat the request
// with it; at most kMaxRedirects of them.
//
// The read time-out is "no byte for read_timeout_s seconds", counted from
// the connection on (to within libcurl's progress calls, about a second),
// so a long download that keeps coming is never cut. The total time-out,
// when given, bounds the whole request, redirects included.
//
// A reply's body is kept in HttpReply::body, up to max_body, unless a sink
// takes it piece by piece as it comes (a download into a file): the sink
// gets the body of every reply but the redirects that are followed, so it
// must look at HttpReply::status before it keeps what it got.
//
// Part of the plain target ts_http (libcurl, no Qt), which the framework
// links and the upgrade library links alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace ts_client {

constexpr int kMaxRedirects = 15;

struct HttpRequestSpec {
  std::string url;
  bool post = false;
  std::vector<std::string> headers;  // "Name: value"
  std::string form;                  // the body of a POST without a file
  // A POST of one multipart field carrying a file: its field name, the
  // file name sent, and the stream of its bytes (read from its current
  // position; rewound there for a redirect that repeats the request).
  std::string file_field;
  std::string file_name;
  std::istream* file = nullptr;
  int connect_timeout_s = 0;           // 0: libcurl's own
  int read_timeout_s = 0;              // 0: none
  int total_timeout_ms = 0;            // 0: none
  size_t max_body = size_t{64} << 20;  // a longer reply fails
  // Called as bytes arrive with the length the reply announced (0 when
  // none) and the bytes received; false ends the transfer as failed.
  std::function<bool(int64_t expected, int64_t received)> progress;
  // When set, takes the body instead of HttpReply::body; false ends the
  // transfer as failed.
  std::function<bool(std::string_view bytes)> sink;
};

struct HttpReply {
  enum class Failure { kNone, kReadTimedOut, kFailed };
  Failure failure = Failure::kNone;
  std::string error;  // what failed, for the error object; empty on success
  long status = 0;    // of the last response; 0 when none came
  std::string status_line;  // of the last response: "HTTP/1.1 404 Not Found"
  std::string body;
  std::string content_disposition;  // the header's value, when given
};

HttpReply PerformHttp(const HttpRequestSpec& request);

// One easy handle for several requests made in turn, under the same rules
// as PerformHttp (each request starts from a reset handle; a connection to
// the same host may be reused). One thread at a time.
class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  HttpReply Perform(const HttpRequestSpec& request);

 private:
  void* curl_;  // CURL*, null when none could be made
};

// Whether a request may go on from `from` to `to`: http or https only,
// and never from https to http.
bool RedirectAllowed(const std::string& from, const std::string& to);

// `text` encoded as a form value: letters, digits and "-._~" stay, a blank
// becomes '+', every other byte %XX.
std::string FormEncode(std::string_view text);

}  // namespace ts_client
