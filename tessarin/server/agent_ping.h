// One ping of the agent: a fresh communicator, the agent's proxy with a
// time-out, and a cast that asks the agent whether it is one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessarin {

struct PingResult {
  enum Status { kAnswered, kNullProxy, kError };
  Status status = kAnswered;
  std::string error;    // kError: the runtime's text
  int64_t cost_ms = 0;  // how long the ping took
};

// `args` are command-line options for the communicator (the runtime takes
// its own out of a copy). The time-out bounds the connection and the
// answer both: an agent that accepts the call and never answers is a
// failed ping, not a wait without end.
PingResult PingAgent(std::vector<std::string> args, const std::string& ip, int port,
                     int timeout_ms);

}  // namespace tessarin
