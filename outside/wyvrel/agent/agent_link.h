// The way to the agent Tessarin: its proxy, made from the agent's
// config.check when a call needs one, and each call's RPC exceptions
// turned into a status.
//
//   AgentLink link(settings.config_check);
//   int rc = 0;
//   WyvrelStatus s = link.Call("CallSync", CallKind::kExit,
//                              [&](QVCLIAGENT::QVTessarinPrx& agent) { rc = agent.CallSync(); });
//
// config.check is read whenever there is no proxy: at the first call, and
// after a call that found no agent or timed out. An agent whose start
// failed writes the next port there and ends; once started again it is
// found there. A call that found nothing listening is made once more when
// the file names another address by then (the request never left).
//
// Making the link contacts nothing. Calls may come from any thread, several
// at once; they share one connection, and the agent serves them one by one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <Ice/Ice.h>

#include "tessarin/generated/server/qv_client_agent.h"
#include "wyvrel_library.h"

namespace wyvrel {

// Each kind of call has its own invocation time-out: calls that may wait
// for the platform (or for another client's such call, since the agent
// serves one call at a time), matches, and the sync trigger at exit.
enum class CallKind { kPlatform, kMatch, kExit };

inline constexpr int kPlatformTimeoutMs = 30000;
inline constexpr int kMatchTimeoutMs = 5000;
inline constexpr int kExitTimeoutMs = 2000;

class AgentLink {
 public:
  using Invocation = std::function<void(QVCLIAGENT::QVTessarinPrx& agent)>;

  explicit AgentLink(std::string config_check);
  ~AgentLink();
  AgentLink(const AgentLink&) = delete;
  AgentLink& operator=(const AgentLink&) = delete;

  // Runs `invocation` on the agent's proxy for `kind`. kNoAgent when
  // config.check names no agent or nothing answers there, kAgentTimeout
  // when the agent does not answer in time; `operation` names the call in
  // the text.
  WyvrelStatus Call(const char* operation, CallKind kind, const Invocation& invocation);

 private:
  struct Proxies;

  std::shared_ptr<const Proxies> Current(WyvrelStatus* status);
  std::shared_ptr<const Proxies> MakeProxies(const std::string& ip, int port) const;
  // Forgets `failed` unless another call has replaced it already.
  void Drop(const std::shared_ptr<const Proxies>& failed);

  const std::string config_check_;
  Ice::CommunicatorPtr ice_;
  std::string ice_error_;  // why there is no communicator
  std::mutex mutex_;
  std::shared_ptr<const Proxies> current_;
};

}  // namespace wyvrel
