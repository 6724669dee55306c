// The watcher's decision loop, apart from the world it acts on, so that
// every rule can be tested with a scripted world.
//
// One Step: ping the agent; a ping that fails (no answer, or an answer that
// is not the agent's interface) adds one to the failure count, an answer
// leaves it as it is. At the third failure since the last check the
// heartbeat is read; when it is neither 0 nor 1 and more than 60 seconds
// old, the agent is taken for hung. Before it is killed, config.check is
// read again and the port named there is pinged: an agent that answers
// there (it may have moved to another port) is left alone and watched at
// its new address. Otherwise the agent is killed (up to five tries) and
// started again. Every check sets the count back to 0.
#pragma once

#include <cstdint>
#include <string>

#include "tessarin/server/agent_ping.h"

namespace tessarin {

constexpr int kPingFailuresBeforeCheck = 3;
constexpr int64_t kHungAfterSeconds = 60;
constexpr int kKillTries = 5;

struct WatcherSettings {
  int tick_ms = 1000;           // pause after each ping
  int ping_timeout_ms = 6000;   // the proxy's time-out
  int address_retry_ms = 2000;  // while config.check is missing
  int kill_retry_ms = 500;      // between failed kills
  int restart_delay_ms = 500;   // between a kill after a ping error and the start

  // The defaults with every wait divided by $TS_WATCHER_TIME_DIVISOR (a
  // whole number from 1 to 100; anything else counts as 1), which lets
  // tests run the watcher quickly.
  static WatcherSettings FromEnvironment();
};

// What the loop acts on.
class WatcherEnv {
 public:
  virtual ~WatcherEnv() = default;
  virtual PingResult Ping(const std::string& ip, int port) = 0;
  // config.check; false when it does not name an address.
  virtual bool ReadAddress(std::string& ip, int& port) = 0;
  // Opens the heartbeat record when it is not open yet.
  virtual void OpenHeartbeat() = 0;
  virtual bool ReadHeartbeat(int64_t* value) = 0;
  // One try at ending the agent.
  virtual bool KillAgent() = 0;
  virtual void StartAgent() = 0;
  virtual int64_t Now() = 0;  // seconds since 1970
  virtual void Sleep(int ms) = 0;
  virtual void Log(const std::string& line) = 0;
  virtual void Print(const std::string& line) = 0;  // standard output
};

class WatcherLoop {
 public:
  WatcherLoop(WatcherEnv& env, const WatcherSettings& settings, std::string ip, int port,
              std::string agent_name);

  void Step();

  int failures() const { return failures_; }
  int64_t last_heartbeat() const { return last_heartbeat_; }
  const std::string& ip() const { return ip_; }
  int port() const { return port_; }

 private:
  void Check(PingResult ping);
  bool AnswersAfterReread(PingResult* ping);
  void Kill();

  WatcherEnv& env_;
  WatcherSettings settings_;
  std::string ip_;
  int port_;
  std::string agent_name_;
  int failures_ = 0;
  int64_t last_heartbeat_ = 0;
};

// The hung rule alone: neither 0 nor 1, and more than 60 seconds old.
bool IsHeartbeatStale(int64_t now, int64_t heartbeat);

}  // namespace tessarin
