/*
 * Decides when the agent is hung and restarts it. Step pings and counts failures; the third since
 * the last check enters Check, which weighs the heartbeat's age, then gives the agent one more
 * chance at the address in config.check before Kill and StartAgent. The failure count, the last
 * heartbeat read and the watched address persist between steps. All effects go through WatcherEnv,
 * and nothing here locks, so steps must not overlap.
 */
#include "tessarin/server/watcher_loop.h"

#include <cstdlib>

#include "tessarin/common/heartbeat.h"

// A macro rather than a function, so that __LINE__ is the line of the log call.
#define WATCHER_AT (std::string("@watcher_loop.cc:") + std::to_string(__LINE__))

namespace tessarin {

namespace {

constexpr int kMaxDivisor = 100;

// now - heartbeat, wrapping instead of overflowing for extreme stored values.
int64_t Age(int64_t now, int64_t heartbeat) {
  // Unsigned subtraction wraps by definition, where the signed one would be undefined on overflow.
  // A heartbeat 30 seconds ahead gives -30.
  return static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(heartbeat));
}

// The runtime's texts may span lines; a log entry stays on one.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

WatcherSettings WatcherSettings::FromEnvironment() {
  WatcherSettings settings;
  const char* text = std::getenv("TS_WATCHER_TIME_DIVISOR");
  char* end = nullptr;
  const long divisor = text ? std::strtol(text, &end, 10) : 1;
  // The null test must come first, since end is set only when there is text. An empty text passes
  // the end test but parses as 0 and is refused by the range; "10x" stops at the x.
  if (!text || *end != '\0' || divisor < 1 || divisor > kMaxDivisor) return settings;
  for (int* wait : {&settings.tick_ms, &settings.ping_timeout_ms, &settings.address_retry_ms,
                    &settings.kill_retry_ms, &settings.restart_delay_ms})
    *wait = static_cast<int>(*wait / divisor);
  return settings;
}

bool IsHeartbeatStale(int64_t now, int64_t heartbeat) {
  if (heartbeat == kHeartbeatUnwritten || heartbeat == kHeartbeatStarted) return false;
  return Age(now, heartbeat) > kHungAfterSeconds;
}

WatcherLoop::WatcherLoop(WatcherEnv& env, const WatcherSettings& settings, std::string ip, int port,
                         std::string agent_name)
    : env_(env), settings_(settings), ip_(std::move(ip)), port_(port),
      agent_name_(std::move(agent_name)) {}

void WatcherLoop::Step() {
  env_.OpenHeartbeat();
  const PingResult ping = env_.Ping(ip_, port_);
  if (ping.status != PingResult::kAnswered) ++failures_;
  if (failures_ >= kPingFailuresBeforeCheck) {
    // Check gets the ping that reached the limit. The reset follows whatever Check decided, so a
    // spared agent gets three more failures before the next check.
    Check(ping);
    failures_ = 0;
  }
  env_.Sleep(settings_.tick_ms);
}

void WatcherLoop::Check(PingResult ping) {
  int64_t heartbeat;
  // A failed read keeps the previous value, which goes on ageing and can still become stale.
  if (env_.ReadHeartbeat(&heartbeat)) last_heartbeat_ = heartbeat;
  const int64_t now = env_.Now();
  if (!IsHeartbeatStale(now, last_heartbeat_)) return;
  // May replace ping with the newer result, so the branch and the log below describe the last ping
  // made.
  if (AnswersAfterReread(&ping)) return;

  const std::string times = "past time:" + std::to_string(Age(now, last_heartbeat_)) +
                            " pre time:" + std::to_string(last_heartbeat_);
  if (ping.status == PingResult::kNullProxy) {
    env_.Print("bad QVTessarinPrx!");
    env_.Log(times + ", null proxy," + WATCHER_AT + "\n");
    Kill();
    env_.StartAgent();
    return;
  }
  // Killing comes before the log here, and the pause before the start; the null proxy path logs
  // first and starts without a pause.
  Kill();
  env_.Log(times + ", cost " + std::to_string(ping.cost_ms) + "ms,error:" + OneLine(ping.error) +
           WATCHER_AT + "\n");
  env_.Sleep(settings_.restart_delay_ms);
  env_.StartAgent();
}

// The agent may have moved to another port since the watcher started:
// config.check names where it listens now.
bool WatcherLoop::AnswersAfterReread(PingResult* ping) {
  std::string ip;
  int port = 0;
  // Without an address there is no second ping, and the caller goes on with the result it had.
  if (!env_.ReadAddress(ip, port)) return false;
  if (ip != ip_ || port != port_) {
    env_.Log("config.check now names " + ip + ":" + std::to_string(port) + WATCHER_AT + "\n");
    // The new address is kept even if the ping below fails, so later steps watch it too.
    ip_ = ip;
    port_ = port;
  }
  *ping = env_.Ping(ip_, port_);
  if (ping->status != PingResult::kAnswered) return false;
  env_.Log("agent answers at " + ip_ + ":" + std::to_string(port_) + ", not killed" +
           WATCHER_AT + "\n");
  return true;
}

void WatcherLoop::Kill() {
  for (int i = 1; i <= kKillTries; ++i) {
    if (env_.KillAgent()) return;
    // The last failure returns without a log line or a wait, and the caller starts an agent all
    // the same.
    if (i == kKillTries) break;
    env_.Log("kill " + agent_name_ + " failed!\n");
    env_.Sleep(settings_.kill_retry_ms);
  }
}

}  // namespace tessarin
