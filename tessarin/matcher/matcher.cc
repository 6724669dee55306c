/*
 * Sends match requests to a remote HTTP service from a worker thread, one at a time. The loop pops
 * a request, posts it, and delivers the answer to the reply box under the request's id. A stop
 * travels through the same queue as the string "quit", so it is seen only between requests.
 */
#include "tessarin/matcher/matcher.h"

#include <any>
#include <cstdio>
#include <utility>

#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/platform_call.h"

namespace QVCLI_AGENT {

CMatcher::CMatcher(CValueQueue& requests, tessarin::RemoteReplyBox& replies,
                   std::string remote_match_url)
    : WorkerThread("CMatcher"),
      requests_(requests),
      replies_(replies),
      url_(std::move(remote_match_url)) {}

CMatcher::~CMatcher() {
  // A stop has asked already; only a worker still running is asked here.
  if (IsRunning()) WaitToQuit();
}

void CMatcher::WaitToQuit() {
  QV_LOG_INFO << "CMatcher WaitToQuit...!";
  // With no worker to take it, a "quit" pushed here would stay queued and end the next worker that
  // reads it.
  if (!IsRunning()) return;
  requests_.Push(std::string("quit"));
  // Waits out a request in progress, so the worker itself must not call this.
  Join();
  QV_LOG_INFO << "CMatcher has quit!";
  SetRunning(false);
}

void CMatcher::run() {
  for (;;) {
    std::any item = requests_.Pop();
    // The pointer form of any_cast yields null on another type instead of throwing, so unknown
    // items fall through both tests and are dropped.
    if (const auto* p = std::any_cast<RemoteMatchParam>(&item)) {
      QV_LOG_INFO << "matcher get msg,sentlibs:" << p->sentLibs << " termlibs:" << p->termLibs
                  << " text:" << p->text;
      RemoteMatchRet ret;
      ret.requestId = p->requestId;
      // Whatever went wrong, the waiting match gets its (empty) reply.
      RemoteMatch(*p, ret.result);
      QV_LOG_INFO << "text:" << p->text << " match_ret:" << ret.result;
      // Copied out first, because ret is moved from before the log line needs the id.
      const int request_id = ret.requestId;
      if (!replies_.Deliver(std::move(ret)))
        QV_LOG_INFO << "remote match reply dropped, nobody waits for request " << request_id;
    } else if (const auto* text = std::any_cast<std::string>(&item); text && *text == "quit") {
      return;
    }
  }
}

// Writes result only on success (0); on either error it keeps what the caller passed, which in
// run() is an empty string.
int CMatcher::RemoteMatch(const RemoteMatchParam& param, std::string& result) {
  HttpRequest request;
  request.url = url_;
  request.timeout = kRequestTimeoutMs;
  request.timeout_in_ms = true;
  request.fields = {{"st", param.text},
                    {"mt", std::to_string(param.matchPattern)},
                    {"sl", std::to_string(param.srcLang)},
                    {"tl", std::to_string(param.tarLang)},
                    {"tll", param.termLibs},
                    {"sll", param.sentLibs},
                    {"match_rate", std::to_string(param.matchRate)}};
  HttpResponse response;
  if (HttpPost(request, &response) != 0) {
    std::printf("HttpPost failed!\n");
    std::fflush(stdout);
    return HTTP_POST_ERROR;
  }
  // The buffer always ends in a NUL, so the body reads as a C string.
  std::string body(response.data() ? response.data() : "");
  // The copy stops at the first NUL, so null data or a body that begins with NUL also ends here.
  if (body.empty()) return NULL_RESPONSE_ERROR;
  result = std::move(body);
  return 0;
}

}  // namespace QVCLI_AGENT
