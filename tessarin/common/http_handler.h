// The agent's one way to the web: a multipart form POST over libcurl with
// the reply collected in memory.
//
// Each call makes its own easy handle, so any thread may post at any time
// once HttpGlobalInit has run. Only http and https are followed; certificate
// checks stay on.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "tessarin/common/result_codes.h"

struct HttpRequest {
  std::string url;
  int timeout = 0;             // 0 or less: 10 seconds
  bool timeout_in_ms = false;  // else seconds
  // Form fields; values may hold any bytes, zero bytes included.
  std::unordered_map<std::string, std::string> fields;
};

// Reply bytes, always followed by a zero byte so they read as a C string.
// Grows geometrically and refuses to grow past kMaxSize.
class HttpBuffer {
 public:
  static constexpr size_t kMaxSize = 64u << 20;

  HttpBuffer();
  ~HttpBuffer();
  HttpBuffer(const HttpBuffer&) = delete;
  HttpBuffer& operator=(const HttpBuffer&) = delete;

  // Appends `count` bytes; a null pointer or a count of 0 does nothing.
  // False, with the buffer unchanged, when the bytes would pass kMaxSize or
  // memory runs out.
  bool Append(const char* bytes, size_t count);

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }

 private:
  char* data_;
  size_t size_ = 0;
  size_t capacity_ = 0;  // usable bytes; one more is kept for the zero
};

struct HttpResponse {
  HttpBuffer buffer;

  const char* data() const { return buffer.data(); }
  size_t size() const { return buffer.size(); }
  std::string Body() const { return std::string(buffer.data(), buffer.size()); }
};

namespace tessarin {
// The connect and whole-transfer time-out that `request` asks for, in ms.
long HttpTimeoutMs(const HttpRequest& request);
}  // namespace tessarin

// libcurl's global set-up and clean-up; once per process, around every call.
// Run before anything else uses OpenSSL, the set-up also keeps OpenSSL from
// tearing itself down while the process exits.
int HttpGlobalInit();  // 0, or -1 when libcurl or OpenSSL fails
void HttpGlobalCleanup();

// Posts `request` as a multipart form and appends the reply body to
// `response`. 0 when the transfer completed with status 200;
// HTTP_TIMED_OUT_ERROR when it timed out or could not connect or resolve
// the host; kHttpFailed for anything else (another status, a broken or oversized
// transfer, no handle). A transfer cut short is never 0, whatever the status.
int HttpPost(const HttpRequest& request, HttpResponse* response);
