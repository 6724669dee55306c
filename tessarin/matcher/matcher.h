// The remote matcher thread: asks the platform's remote match service for
// term and sentence hits while the servant searches the local indexes.
//
// Each RemoteMatchParam popped from the request queue becomes one multipart
// POST to the remote match URL and exactly one RemoteMatchRet, delivered to
// the reply box under the request's id, with the reply's body, or empty
// when the service could not be reached, failed or answered nothing; the
// box drops it when its request no longer waits. Requests are served one at
// a time in queue order; "quit" ends the thread, any other item is dropped.
#pragma once

#include <string>

#include "tessarin/common/msg_queue.h"
#include "tessarin/common/work_items.h"
#include "tessarin/common/worker_thread.h"
#include "tessarin/matcher/remote_reply_box.h"

namespace QVCLI_AGENT {

class CMatcher : public tessarin::WorkerThread {
 public:
  // Time-out of one request, connecting included.
  static constexpr int kRequestTimeoutMs = 2000;

  // The queue and the box belong to the caller and outlive the matcher.
  CMatcher(CValueQueue& requests, tessarin::RemoteReplyBox& replies,
           std::string remote_match_url);
  ~CMatcher() override;

  // Logs "CMatcher WaitToQuit...!"; when the thread runs: queues "quit" at
  // the back of the request queue, so that every request queued before it
  // is still answered, joins, logs "CMatcher has quit!" and clears the
  // running flag. The queue is not cleared.
  void WaitToQuit();

  // One request to the service. 0 with `result` set to the body (up to its
  // first NUL byte), HTTP_POST_ERROR when the POST failed in any way,
  // NULL_RESPONSE_ERROR when it succeeded without a body.
  int RemoteMatch(const RemoteMatchParam& param, std::string& result);

 protected:
  void run() override;

 private:
  CValueQueue& requests_;
  tessarin::RemoteReplyBox& replies_;
  const std::string url_;
};

}  // namespace QVCLI_AGENT
