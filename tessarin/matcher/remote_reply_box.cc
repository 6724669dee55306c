/*
 * Keeps a map from request id to an optional body under one mutex; Expect opens an entry, Deliver
 * fills it once and Wait takes it out.
 */
#include "tessarin/matcher/remote_reply_box.h"

#include <utility>

namespace tessarin {

void RemoteReplyBox::Expect(int request_id) {
  std::lock_guard<std::mutex> lock(mu_);
  slots_[request_id].reset();
}

bool RemoteReplyBox::Deliver(RemoteMatchRet reply) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = slots_.find(reply.requestId);
    // No entry means never expected or given up; a filled entry keeps its first body.
    if (it == slots_.end() || it->second.has_value()) return false;
    it->second = std::move(reply.result);
  }
  // Every waiter checks its own slot.
  delivered_.notify_all();
  return true;
}

std::optional<std::string> RemoteReplyBox::Wait(int request_id, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  auto it = slots_.find(request_id);
  if (it == slots_.end()) return std::nullopt;
  // The map's nodes stay put while other slots come and go.
  delivered_.wait_for(lock, timeout, [&] { return it->second.has_value(); });
  // After a time-out the slot is still without a value, so this yields nullopt.
  std::optional<std::string> body = std::move(it->second);
  slots_.erase(it);
  return body;
}

size_t RemoteReplyBox::Open() const {
  std::lock_guard<std::mutex> lock(mu_);
  return slots_.size();
}

}  // namespace tessarin
