// Where the remote matcher's replies meet the match requests that wait for
// them: one slot per request id, in place of a single shared reply queue.
//
// A shared queue hands a waiter whatever reply comes next, so one reply that
// arrives after its request stopped waiting shifts every later match onto
// the wrong texts, and two dispatch threads take each other's replies. Here
// a reply reaches only the request with its own id, and a reply that nobody
// waits for (its request gave up) is dropped.
//
//   box.Expect(id);                      // before the request is queued
//   requests.Push(param);
//   ... local search ...
//   std::optional<std::string> body = box.Wait(id, std::chrono::milliseconds(2500));
//
// Thread-safe. Any number of requests may wait at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tessarin/common/work_items.h"

namespace tessarin {

class RemoteReplyBox {
 public:
  RemoteReplyBox() = default;
  RemoteReplyBox(const RemoteReplyBox&) = delete;
  RemoteReplyBox& operator=(const RemoteReplyBox&) = delete;

  // Opens the slot of `request_id`; a slot already open is emptied.
  void Expect(int request_id);

  // Puts the reply into the slot of its request id. False, and nothing
  // kept, when no request waits for that id or its slot is filled already.
  bool Deliver(RemoteMatchRet reply);

  // Waits at most `timeout` for the reply of `request_id` and closes the
  // slot, whether the reply came or not. The reply's body; nullopt when
  // none came in time or no slot was open.
  std::optional<std::string> Wait(int request_id, std::chrono::milliseconds timeout);

  // The number of open slots.
  size_t Open() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable delivered_;
  std::map<int, std::optional<std::string>> slots_;
};

}  // namespace tessarin
