/*
 * Runs HTTP requests through libcurl and follows redirects itself, so that each new address is
 * checked before anything is sent to it. Both entry points build a Transfer for one request: Setup
 * fills the handle once, then Run alternates Hop, which performs one exchange, with Redirect,
 * which picks the next address. During Hop libcurl calls the static callbacks with the Transfer as
 * their argument; they fill reply_ and leave flags that Hop turns into an error text. Options stay
 * on the handle between hops, so Setup's choices hold until Redirect changes the method.
 */
#include "client/framework/http_exchange.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace ts_client {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return ::strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Other 3xx codes, 304 for one, count as final replies and go back to the caller.
bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request with its easy handle, hop by hop through its redirects.
class Transfer {
 public:
  // With `shared`, the transfer uses that handle, reset first, and leaves
  // it to its owner; else a handle of its own.
  Transfer(const HttpRequestSpec& request, CURL* shared) : request_(request), shared_(shared) {}
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  HttpReply Run();

 private:
  bool Setup();
  bool Hop(const std::string& url);
  // The next address when the reply is a redirect that may be followed;
  // empty when it is no redirect. Sets a failure when it is refused.
  std::string Redirect(const std::string& from);
  void Fail(HttpReply::Failure failure, std::string why);

  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t expected, curl_off_t received, curl_off_t,
                        curl_off_t sent);
  // True once no byte has moved for the read time-out.
  bool ReadTimedOut(curl_off_t moved);
  static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
  static int OnSeek(void* self, curl_off_t offset, int origin);

  // Held by reference: the spec, its form text and its stream must outlive the Transfer.
  const HttpRequestSpec& request_;
  CURL* const shared_;
  HttpReply reply_;
  CURL* curl_ = nullptr;
  curl_mime* mime_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::streampos file_start_{0};
  // This flag and sink_refused_ are set by OnBody and never cleared, since the hop they fail also
  // ends the run.
  bool too_long_ = false;
  bool sink_refused_ = false;
  bool hop_has_location_ = false;  // the response in hand sent a Location
  std::chrono::steady_clock::time_point deadline_;
  curl_off_t moved_ = -1;  // bytes received and sent when last seen
  std::chrono::steady_clock::time_point last_move_;
  bool read_timed_out_ = false;
  char error_[CURL_ERROR_SIZE] = {0};
};

// A shared handle stays open, with options that still point into this object; the reset in the
// next Setup drops them before the handle is used again.
Transfer::~Transfer() {
  if (curl_ && curl_ != shared_) curl_easy_cleanup(curl_);
  curl_mime_free(mime_);
  curl_slist_free_all(headers_);
}

HttpReply Transfer::Run() {
  if (!Setup()) {
    Fail(HttpReply::Failure::kFailed, "the request could not be set up");
    return reply_;
  }
  deadline_ = std::chrono::steady_clock::now() +
              std::chrono::milliseconds(request_.total_timeout_ms);
  std::string url = request_.url;
  // Passing the address as both ends leaves only the scheme test: http to http and https to https
  // pass, anything else fails.
  if (!RedirectAllowed(url, url)) {
    Fail(HttpReply::Failure::kFailed, "only http and https addresses are allowed");
    return reply_;
  }
  // Hop 0 is the request itself, so up to 16 exchanges are made for 15 redirects; a 16th redirect
  // ends in the failure below the loop.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    if (!Hop(url)) return reply_;
    const std::string next = Redirect(url);
    // Empty means either a final reply or a refused redirect; for the latter Redirect has already
    // set the failure in reply_.
    if (next.empty()) return reply_;
    url = next;
  }
  Fail(HttpReply::Failure::kFailed, "more than " + std::to_string(kMaxRedirects) + " redirects");
  return reply_;
}

// curl_easy_init would do the global set-up itself if it were missing, but not safely from several
// threads in every libcurl, hence the once-only call ahead of it.
void GlobalInit() {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Transfer::Setup() {
  GlobalInit();
  if (shared_) curl_easy_reset(shared_);
  curl_ = shared_ ? shared_ : curl_easy_init();
  if (!curl_) return false;
  CURL* c = curl_;
  // Keeps libcurl from using signals for its time-outs, which would not do in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  if (request_.connect_timeout_s > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request_.connect_timeout_s));
  // libcurl calls the progress function about once a second even while
  // nothing moves, which is what the read time-out is measured by.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  for (const std::string& header : request_.headers) {
    // Append returns null on failure and leaves the old list alone, so headers_ is replaced only
    // on success and the destructor can still free it.
    curl_slist* more = curl_slist_append(headers_, header.c_str());
    if (!more) return false;
    headers_ = more;
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_);
  if (!request_.post) return true;
  if (!request_.file) {
    // libcurl keeps the pointer to the form, not a copy. The explicit size lets the body hold zero
    // bytes and spares libcurl a strlen.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.form.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request_.form.c_str());
    return true;
  }
  std::istream& in = *request_.file;
  file_start_ = in.tellg();
  curl_off_t size = -1;  // unknown: sent in chunks
  // The size counts from the current position: a stream standing at 10 of 110 bytes gives 100. A
  // stream that cannot tell or seek leaves -1.
  if (file_start_ != std::streampos(-1) && in.seekg(0, std::ios::end)) {
    size = static_cast<curl_off_t>(in.tellg() - file_start_);
    in.seekg(file_start_);
  }
  // A failed tellg or seekg leaves the fail bit set, and every later read would then return
  // nothing.
  in.clear();
  mime_ = curl_mime_init(c);
  curl_mimepart* part = mime_ ? curl_mime_addpart(mime_) : nullptr;
  if (!part || curl_mime_name(part, request_.file_field.c_str()) != CURLE_OK ||
      curl_mime_filename(part, request_.file_name.c_str()) != CURLE_OK ||
      curl_mime_data_cb(part, size, OnRead, OnSeek, nullptr, this) != CURLE_OK)
    return false;
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime_);
  return true;
}

// Performs one exchange. True means that a reply came, whatever its status: a 404 is no failure
// here. The reply fields are cleared first, so that nothing of a redirect's reply shows in the
// next one.
bool Transfer::Hop(const std::string& url) {
  reply_.body.clear();
  reply_.content_disposition.clear();
  reply_.status = 0;
  reply_.status_line.clear();
  error_[0] = '\0';
  if (request_.total_timeout_ms > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    // The cast cuts fractions of a millisecond to 0, and libcurl takes a time-out of 0 as none, so
    // 0 must stop here. With 3000 ms in total and 1200 ms used, the next hop gets 1800.
    if (left.count() <= 0) {
      Fail(HttpReply::Failure::kFailed,
           "no reply within " + std::to_string(request_.total_timeout_ms) + " ms");
      return false;
    }
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  }
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  // No real byte count is -1, so the first progress call of each hop starts the read clock afresh.
  moved_ = -1;
  read_timed_out_ = false;
  const CURLcode done = curl_easy_perform(curl_);
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply_.status);
  if (done == CURLE_OK) return true;
  // The error buffer says more than the code's general text but may be empty. Where a callback
  // ended the transfer, libcurl knows only that it was aborted, so the flags below put the real
  // reason in its place.
  std::string why = error_[0] ? error_ : curl_easy_strerror(done);
  if (too_long_) why = "the reply is longer than " + std::to_string(request_.max_body) + " bytes";
  if (sink_refused_) why = "the reply's body could not be kept";
  if (read_timed_out_) why = "no byte came for " + std::to_string(request_.read_timeout_s) + " s";
  Fail(read_timed_out_ ? HttpReply::Failure::kReadTimedOut : HttpReply::Failure::kFailed, why);
  return false;
}

std::string Transfer::Redirect(const std::string& from) {
  const long s = reply_.status;
  if (!IsRedirect(s)) return std::string();
  char* location = nullptr;
  // libcurl gives the address already made absolute, even when Location was relative. The string
  // belongs to the handle, so it is copied before the handle is used again.
  curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &location);
  // A redirect status without a Location has nowhere to go and counts as the final reply.
  if (!location || !*location) return std::string();
  const std::string to = location;
  if (!RedirectAllowed(from, to)) {
    // The scheme only: the address may carry what the request carried.
    Fail(HttpReply::Failure::kFailed,
         StartsWithNoCase(to, "http:")
             ? "a redirect from https to http was refused"
             : "a redirect to " + to.substr(0, to.find(':')) + ": was refused");
    return std::string();
  }
  // The switch to GET stays on the handle: after a 302, a later 307 repeats the GET, not the
  // original POST.
  if (s != 307 && s != 308) curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  return to;
}

void Transfer::Fail(HttpReply::Failure failure, std::string why) {
  reply_.failure = failure;
  reply_.error = std::move(why);
}

// libcurl takes a return value other than the number of bytes offered as an error and ends the
// transfer.
size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  if (t->request_.sink) {
    // The body of a redirect that is followed goes nowhere.
    if (t->hop_has_location_ && IsRedirect(t->reply_.status)) return n;
    if (t->request_.sink(std::string_view(data, n))) return n;
    t->sink_refused_ = true;
    return 0;  // ends the transfer
  }
  // The stored body never exceeds max_body, so the subtraction cannot wrap, while adding n to the
  // size might. With a limit of 10 and 8 bytes held, 3 more are refused and 2 fit.
  if (n > t->request_.max_body - t->reply_.body.size()) {
    t->too_long_ = true;
    return 0;  // ends the transfer
  }
  t->reply_.body.append(data, n);
  return n;
}

// Gets one header line per call, without a terminating zero, hence the copy into a string. The
// status is read here already because OnBody needs it before curl_easy_perform returns.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  std::string line(data, n);
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new response (after a 100 Continue, say) starts over.
    t->reply_.status_line = line.substr(0, line.find_last_not_of("\r\n") + 1);
    const size_t code = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the first blank is at 8; strtol skips it and stops at the next
    // one, giving 404.
    t->reply_.status = code == std::string::npos ? 0 : std::strtol(line.c_str() + code, nullptr, 10);
    t->hop_has_location_ = false;
    t->reply_.content_disposition.clear();
    return n;
  }
  if (StartsWithNoCase(line, "location:")) t->hop_has_location_ = true;
  // The first such header of a response wins; one with only blanks for a value leaves the field
  // empty.
  if (t->reply_.content_disposition.empty() && StartsWithNoCase(line, "content-disposition:")) {
    line.erase(0, std::strlen("content-disposition:"));
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t\r\n");
    if (first != std::string::npos)
      t->reply_.content_disposition = line.substr(first, last - first + 1);
  }
  return n;
}

// A result other than 0 makes libcurl abort. Sent bytes count as movement too, so a long upload
// does not run into the read time-out.
int Transfer::OnProgress(void* self, curl_off_t expected, curl_off_t received, curl_off_t,
                         curl_off_t sent) {
  auto* t = static_cast<Transfer*>(self);
  if (t->request_.read_timeout_s > 0 && t->ReadTimedOut(received + sent)) return 1;
  return !t->request_.progress || t->request_.progress(expected, received) ? 0 : 1;
}

// With a time-out of 30 s and the last change seen at second 100, calls return false until second
// 130. Only a changed total restarts the clock, so it is as exact as the calls are frequent.
bool Transfer::ReadTimedOut(curl_off_t moved) {
  const auto now = std::chrono::steady_clock::now();
  curl_off_t connected_us = 0;
  curl_easy_getinfo(curl_, CURLINFO_CONNECT_TIME_T, &connected_us);
  // The time-out runs from the connection on (connecting has its own), and
  // starts again with every byte.
  if (connected_us == 0 || moved != moved_) {
    moved_ = moved;
    last_move_ = now;
    return false;
  }
  read_timed_out_ = now - last_move_ >= std::chrono::seconds(request_.read_timeout_s);
  return read_timed_out_;
}

// The last read usually comes up short and sets the fail bit, which is no error: gcount still
// holds the bytes read, and 0 ends the part. Only a broken stream aborts.
size_t Transfer::OnRead(char* buffer, size_t size, size_t count, void* self) {
  std::istream& in = *static_cast<Transfer*>(self)->request_.file;
  in.read(buffer, static_cast<std::streamsize>(size * count));
  if (in.bad()) return CURL_READFUNC_ABORT;
  return static_cast<size_t>(in.gcount());
}

// libcurl calls this to send the file again, as after a 307. Offsets count from file_start_, so
// offset 0 on a stream first used at 10 goes back to 10. The clear comes first because a seek
// fails while the fail bit from reaching the end is set.
int Transfer::OnSeek(void* self, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(self);
  if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  std::istream& in = *t->request_.file;
  in.clear();
  in.seekg(t->file_start_ + static_cast<std::streamoff>(offset));
  return in.fail() ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
}

}  // namespace

HttpReply PerformHttp(const HttpRequestSpec& request) { return Transfer(request, nullptr).Run(); }

HttpConnection::HttpConnection() {
  GlobalInit();
  curl_ = curl_easy_init();
}

HttpConnection::~HttpConnection() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// Each request gets a Transfer of its own, so no flag or deadline carries over; only the handle,
// with its open connections, is kept.
HttpReply HttpConnection::Perform(const HttpRequestSpec& request) {
  if (!curl_) {
    HttpReply reply;
    reply.failure = HttpReply::Failure::kFailed;
    reply.error = "the request could not be set up";
    return reply;
  }
  return Transfer(request, static_cast<CURL*>(curl_)).Run();
}

bool RedirectAllowed(const std::string& from, const std::string& to) {
  const bool to_https = StartsWithNoCase(to, "https://");
  if (!to_https && !StartsWithNoCase(to, "http://")) return false;
  return to_https || !StartsWithNoCase(from, "https://");
}

std::string FormEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for values above 127. "a
  // b&" becomes "a+b%26".
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace ts_client
