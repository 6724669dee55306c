#include "outside/wyvrel/agent/agent_link.h"

#include "tessarin/server/agent_address.h"
#include "tessarin/server/server_codes.h"

namespace wyvrel {

struct AgentLink::Proxies {
  std::string address;  // "<ip>:<port>", for texts
  std::shared_ptr<QVCLIAGENT::QVTessarinPrx> by_kind[3];
};

namespace {

// The endpoint time-out of the agent's proxy text, as its other clients
// use it.
constexpr char kEndpointTimeout[] = "6000";

Ice::CommunicatorPtr MakeCommunicator(std::string* error) {
  try {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // Library lists of many libraries are larger than Ice's default 1 MiB.
    init.properties->setProperty("Ice.MessageSizeMax", "65536");
    return Ice::initialize(init);
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}

WyvrelStatus Unreached(const char* operation, const std::string& address, const Ice::Exception& e) {
  return {kNoAgent, std::string(operation) + ": the agent at " + address + " cannot be reached (" +
                        e.ice_id() + ")"};
}

}  // namespace

AgentLink::AgentLink(std::string config_check)
    : config_check_(std::move(config_check)), ice_(MakeCommunicator(&ice_error_)) {}

AgentLink::~AgentLink() {
  if (ice_) ice_->destroy();
}

std::shared_ptr<const AgentLink::Proxies> AgentLink::MakeProxies(const std::string& ip,
                                                                 int port) const {
  auto proxies = std::make_shared<Proxies>();
  proxies->address = ip + ":" + std::to_string(port);
  // ReadIpPort lets only host-name characters into `ip`, so the text
  // cannot carry options or endpoints of its own.
  const auto base = Ice::uncheckedCast<QVCLIAGENT::QVTessarinPrx>(ice_->stringToProxy(
      "qvAgent:tcp -h " + ip + " -p " + std::to_string(port) + " -t " + kEndpointTimeout));
  const int timeouts[] = {kPlatformTimeoutMs, kMatchTimeoutMs, kExitTimeoutMs};
  for (int kind = 0; kind < 3; ++kind)
    proxies->by_kind[kind] = base->ice_invocationTimeout(timeouts[kind]);
  return proxies;
}

std::shared_ptr<const AgentLink::Proxies> AgentLink::Current(WyvrelStatus* status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_) return current_;
  if (!ice_) {
    *status = {kInternal, "no RPC runtime: " + ice_error_};
    return nullptr;
  }
  std::string ip;
  int port = 0;
  if (tessarin::ReadIpPort(config_check_, ip, port) != tessarin::kAddressRead) {
    *status = {kNoAgent, "no agent: " + config_check_ + " names no agent address"};
    return nullptr;
  }
  try {
    current_ = MakeProxies(ip, port);
  } catch (const Ice::Exception& e) {
    *status = {kNoAgent,
               "no agent: the address in " + config_check_ + " is unusable (" + e.ice_id() + ")"};
  }
  return current_;
}

void AgentLink::Drop(const std::shared_ptr<const Proxies>& failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_ == failed) current_.reset();
}

WyvrelStatus AgentLink::Call(const char* operation, CallKind kind, const Invocation& invocation) {
  std::string refused_at;
  for (;;) {
    WyvrelStatus status;
    const std::shared_ptr<const Proxies> proxies = Current(&status);
    if (!proxies) return status;
    // A second try only where the first found nothing listening and the
    // file has named another address since.
    if (!refused_at.empty() && proxies->address == refused_at)
      return {kNoAgent,
              std::string(operation) + ": the agent at " + refused_at + " cannot be reached"};
    try {
      invocation(*proxies->by_kind[static_cast<int>(kind)]);
      return {};
    } catch (const Ice::ConnectFailedException& e) {
      Drop(proxies);
      if (!refused_at.empty()) return Unreached(operation, proxies->address, e);
      refused_at = proxies->address;
    } catch (const Ice::TimeoutException& e) {
      Drop(proxies);
      return {kAgentTimeout, std::string(operation) + ": the agent at " + proxies->address +
                                 " did not answer in time (" + e.ice_id() + ")"};
    } catch (const Ice::Exception& e) {
      Drop(proxies);
      return Unreached(operation, proxies->address, e);
    } catch (const std::exception& e) {
      return {kInternal, std::string(operation) + ": " + e.what()};
    }
  }
}

}  // namespace wyvrel
