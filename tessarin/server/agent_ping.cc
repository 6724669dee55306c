/*
 * Makes one checked call to the agent and reports its outcome and duration. The runtime's
 * exceptions are caught here and come back as kError with their text, so callers look at the
 * status only.
 */
#include "tessarin/server/agent_ping.h"

#include <chrono>
#include <exception>

#include <Ice/Ice.h>

#include "tessarin/generated/server/qv_client_agent.h"

namespace tessarin {

PingResult PingAgent(std::vector<std::string> args, const std::string& ip, int port,
                     int timeout_ms) {
  PingResult result;
  const auto start = std::chrono::steady_clock::now();
  try {
    // The holder destroys the communicator when the try block is left, so cost_ms includes its
    // creation and teardown.
    Ice::CommunicatorHolder ice(args);
    const std::string text = "qvAgent:tcp -h " + ip + " -p " + std::to_string(port) + " -t " +
                             std::to_string(timeout_ms);
    // The endpoint's time-out covers only the network; without an
    // invocation time-out a hung agent would hold the ping for ever.
    auto proxy = ice->stringToProxy(text)->ice_invocationTimeout(timeout_ms);
    // The cast makes a remote call; it gives null when the object answers but is of another type.
    auto agent = Ice::checkedCast<QVCLIAGENT::QVTessarinPrx>(proxy);
    result.status = agent ? PingResult::kAnswered : PingResult::kNullProxy;
  } catch (const std::exception& e) {
    result.status = PingResult::kError;
    result.error = e.what();
  }
  result.cost_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
  return result;
}

}  // namespace tessarin
