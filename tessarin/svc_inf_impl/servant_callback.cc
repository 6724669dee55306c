// The client callback: one registration at a time, and the fan-out that
// tells the signed-in user's client that its sign-in has expired.
#include "tessarin/common/log_guard.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

namespace {

// Ice's own time-outs do not bound the wait for a reply, so a client that
// never answers would hold the notifying thread (the dispatch thread or the
// synchroniser) for good.
constexpr int kCallbackTimeoutMs = 10000;

}  // namespace

int QVTessarinI::RegisteCallBack(std::string userId,
                                 std::shared_ptr<QVCLIAGENT::CallbackReceiverPrx> cb,
                                 const Ice::Current&) {
  if (const int rc = EntryChecks("RegisteCallBack", kUsable); rc != 0) return rc;
  std::lock_guard<std::mutex> lock(callback_mutex_);
  callbacks_.clear();
  // A null proxy only empties the registry: nothing could be called on it.
  if (cb) callbacks_[userId] = cb->ice_invocationTimeout(kCallbackTimeoutMs);
  return 1;
}

void QVTessarinI::NotifyLibinfoChanged(const std::string& library_ids, int event) {
  std::map<std::string, CallbackPrx> registry;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    registry = callbacks_;
  }
  const std::string user_id = SignedInUser();
  for (const auto& [registered_user, proxy] : registry) {
    if (registered_user != user_id) continue;
    QV_LOG_INFO << "NotifyLibinfoChanged changed_libids:" << library_ids << " evt:" << event;
    try {
      proxy->NotifyLibinfoChanged(library_ids, event);
    } catch (const std::exception& e) {
      QV_LOG_ERROR << "NotifyLibinfoChanged exception:" << e.what();
      std::lock_guard<std::mutex> lock(callback_mutex_);
      // A client that registered again meanwhile keeps its new proxy.
      auto it = callbacks_.find(registered_user);
      if (it != callbacks_.end() && it->second == proxy) callbacks_.erase(it);
    }
  }
}

}  // namespace QVCLI_AGENT
