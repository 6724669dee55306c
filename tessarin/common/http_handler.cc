#include "tessarin/common/http_handler.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tessarin/common/log_guard.h"

namespace {

constexpr size_t kInitialCapacity = 128;
constexpr long kDefaultTimeoutMs = 10000;

size_t WriteReply(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* response = static_cast<HttpResponse*>(userdata);
  if (!response) return 0;  // makes libcurl abort the transfer
  // Tested by division, since the product itself could wrap.
  if (nmemb != 0 && size > static_cast<size_t>(-1) / nmemb) return 0;
  const size_t count = size * nmemb;
  if (!response->buffer.Append(ptr, count)) return 0;
  return count;
}

// The transfer failures that count as the network failing rather than the
// server misbehaving, with the text logged for each.
const char* NetworkFailure(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_COULDNT_CONNECT:
      return "Failed to connect";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Could not resolve host";
    default:
      return nullptr;
  }
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

}  // namespace

HttpBuffer::HttpBuffer() : data_(static_cast<char*>(std::calloc(kInitialCapacity, 1))) {
  // One byte is held back for the closing zero. If calloc fails, capacity_ stays 0 and the first
  // Append allocates instead, as realloc of null does.
  if (data_) capacity_ = kInitialCapacity - 1;
}

HttpBuffer::~HttpBuffer() { std::free(data_); }

bool HttpBuffer::Append(const char* bytes, size_t count) {
  if (!bytes || count == 0) return true;
  // size_ never passes kMaxSize, so this subtraction cannot wrap, whereas size_ + count could.
  if (count > kMaxSize || size_ > kMaxSize - count) return false;
  const size_t needed = size_ + count;
  if (!data_ || needed > capacity_) {
    // A capacity of 127 is first raised to 128, then doubled: 300 bytes go through 256 to 512, and
    // 513 bytes are allocated.
    size_t grown = capacity_ < kInitialCapacity ? kInitialCapacity : capacity_;
    while (grown < needed) grown *= 2;
    if (grown > kMaxSize) grown = kMaxSize;
    char* moved = static_cast<char*>(std::realloc(data_, grown + 1));
    // A failed realloc leaves the old block valid, so data_ is replaced only after this test.
    if (!moved) return false;
    data_ = moved;
    capacity_ = grown;
  }
  std::memcpy(data_ + size_, bytes, count);
  size_ = needed;
  data_[size_] = '\0';
  return true;
}

namespace tessarin {

long HttpTimeoutMs(const HttpRequest& request) {
  if (request.timeout <= 0) return kDefaultTimeoutMs;
  if (request.timeout_in_ms) return request.timeout;
  // Widened first, so the product is formed in long, not int; a timeout of 5 gives 5000.
  return static_cast<long>(request.timeout) * 1000;
}

}  // namespace tessarin

int HttpGlobalInit() {
  // Transfers also run in OpenMP's pool threads, which nothing joins: they end
  // after their master thread, and may still be in OpenSSL's thread-exit
  // handler while the process exits. OpenSSL's own clean-up at exit would
  // free the lock that handler takes, so it is turned off (it must be the
  // first call into OpenSSL); the end of the process frees it all anyway.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) return -1;
  return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK ? 0 : -1;
}

void HttpGlobalCleanup() { curl_global_cleanup(); }

int HttpPost(const HttpRequest& request, HttpResponse* response) {
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) {
    std::printf("init curl failed!\n");
    return tessarin::kHttpFailed;
  }
  std::unique_ptr<curl_mime, MimeFree> form(curl_mime_init(curl.get()));
  if (!form) return tessarin::kHttpFailed;
  for (const auto& [name, value] : request.fields) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    if (!part || curl_mime_name(part, name.c_str()) != CURLE_OK ||
        curl_mime_data(part, value.data(), value.size()) != CURLE_OK)
      return tessarin::kHttpFailed;
  }
  char error[CURL_ERROR_SIZE + 1];
  // Zeroed so that an empty text later means libcurl wrote no detail.
  std::memset(error, 0, sizeof(error));
  const long timeout_ms = tessarin::HttpTimeoutMs(request);
  CURL* c = curl.get();
  // Keeps libcurl from using signals for time-outs, which matters when several threads post.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, response);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode done = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Both tests are needed: a complete transfer may carry a 404, and one cut short may already have
  // status 200.
  if (done == CURLE_OK && status == 200) return 0;

  const char* network = NetworkFailure(done);
  std::string text = error[0] ? error : curl_easy_strerror(done);
  // Puts the fixed phrase into the log when libcurl's text lacks it: "Timeout was reached" becomes
  // "timed out: Timeout was reached".
  if (network && text.find(network) == std::string::npos) text = std::string(network) + ": " + text;
  QV_LOG_ERROR << "http error code:" << status << " error msg:" << text;
  return network ? HTTP_TIMED_OUT_ERROR : tessarin::kHttpFailed;
}
