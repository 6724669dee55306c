// The watcher's rules against a scripted world: pings, heartbeat, kills and
// restarts are recorded as events in order.
#include "tessarin/server/watcher_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tessarin/common/heartbeat.h"

namespace {

using tessarin::PingResult;
using tessarin::WatcherLoop;
using tessarin::WatcherSettings;

// The fake clock stands still at this second, so a heartbeat of kNow - 61 is exactly 61 seconds
// old however many steps a test runs.
constexpr int64_t kNow = 1800000000;
constexpr int kPort = 11000;
constexpr char kIp[] = "127.0.0.1";

PingResult Answered() { return {}; }
// The cost equals the default ping time-out. Check logs both the cost and the text when it
// restarts after an error.
PingResult Failed() { return {PingResult::kError, "ConnectTimeoutException", 6000}; }
// Counts as a failure just as an error does, but sends Check down its other restart path, where
// neither the cost nor the error text is logged.
PingResult NullProxy() { return {PingResult::kNullProxy, "", 3}; }

// Answers the loop from fields that a test sets and records calls as strings in one shared list,
// so that tests can check their order as well as their number. OpenHeartbeat goes unrecorded: Step
// calls it every time, and it would only sit between the events being compared.
class FakeEnv : public tessarin::WatcherEnv {
 public:
  // Pings to a port take the scripted results in turn, then `fallback`.
  std::map<int, std::deque<PingResult>> pings;
  PingResult fallback = Answered();
  bool heartbeat_open = true;
  int64_t heartbeat = tessarin::kHeartbeatStarted;
  bool address_ok = true;
  std::string address_ip = kIp;
  int address_port = kPort;
  std::deque<bool> kills;  // results in turn, then true
  std::vector<std::string> events;

  PingResult Ping(const std::string& ip, int port) override {
    events.push_back("ping " + ip + ":" + std::to_string(port));
    // Indexing creates an empty script for a port that has none, so unscripted ports go straight
    // to the fallback.
    auto& script = pings[port];
    if (script.empty()) return fallback;
    PingResult result = script.front();
    script.pop_front();
    return result;
  }
  bool ReadAddress(std::string& ip, int& port) override {
    events.push_back("address");
    if (!address_ok) return false;
    ip = address_ip;
    port = address_port;
    return true;
  }
  void OpenHeartbeat() override {}
  bool ReadHeartbeat(int64_t* value) override {
    events.push_back("heartbeat");
    // The output stays untouched on failure; Check passes an uninitialized variable and may use it
    // only after true.
    if (heartbeat_open) *value = heartbeat;
    return heartbeat_open;
  }
  bool KillAgent() override {
    events.push_back("kill");
    if (kills.empty()) return true;
    const bool ok = kills.front();
    kills.pop_front();
    return ok;
  }
  void StartAgent() override { events.push_back("start"); }
  int64_t Now() override { return kNow; }
  void Sleep(int ms) override { events.push_back("sleep " + std::to_string(ms)); }
  void Log(const std::string& line) override { events.push_back("log " + line); }
  void Print(const std::string& line) override { events.push_back("print " + line); }

  int Count(const std::string& prefix) const {
    int n = 0;
    // Searching at position 0 alone makes this a prefix test: "kill" counts the kill events but
    // not "log kill Tessarin failed!".
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  // The events from the first that starts with `prefix` on, without pings
  // and tick sleeps, each cut to `prefix_size` characters.
  std::vector<std::string> After(const std::string& prefix, size_t cut = 40) const {
    std::vector<std::string> tail;
    bool on = false;
    for (const auto& e : events) {
      // Once set, the flag stays set, so the tail begins with the matching event itself. Only the
      // default tick's text is dropped below; a "sleep 500" from a kill retry or the restart delay
      // remains.
      on |= e.rfind(prefix, 0) == 0;
      if (on && e.rfind("ping", 0) != 0 && e != "sleep 1000") tail.push_back(e.substr(0, cut));
    }
    return tail;
  }
};

class WatcherLoopTest : public ::testing::Test {
 protected:
  // The default settings give the sleeps that the tests look for: 1000 for the tick, 500 for a
  // kill retry or the restart delay. The agent name appears in the failed-kill log line.
  WatcherLoopTest() : loop_(env_, WatcherSettings{}, kIp, kPort, "Tessarin") {}
  void Steps(int n) {
    for (int i = 0; i < n; ++i) loop_.Step();
  }
  void FailPings(int n, PingResult result = Failed()) {
    for (int i = 0; i < n; ++i) env_.pings[kPort].push_back(result);
  }

  // Declared before the loop, which keeps a reference to it, so that it is destroyed after the
  // loop.
  FakeEnv env_;
  WatcherLoop loop_;
};

TEST_F(WatcherLoopTest, AnsweringAgentIsNeverKilledHoweverOldItsHeartbeat) {
  env_.heartbeat = 1;  // far in the past
  Steps(30);
  EXPECT_EQ(env_.Count("kill"), 0);
  EXPECT_EQ(env_.Count("start"), 0);
  // With no failed ping the count stays at 0 and Check is not entered, so the old heartbeat is not
  // even read.
  EXPECT_EQ(env_.Count("heartbeat"), 0);
  EXPECT_EQ(env_.Count("sleep 1000"), 30);
}

TEST_F(WatcherLoopTest, HeartbeatOfOneOrZeroIsNeverActedOn) {
  for (const int64_t beat : {tessarin::kHeartbeatStarted, tessarin::kHeartbeatUnwritten}) {
    env_.events.clear();
    env_.heartbeat = beat;
    env_.fallback = Failed();
    Steps(30);
    // Thirty failed pings make a check at every third one, 30 / 3 = 10. Each check resets the
    // count, so the second round starts from 0 as well.
    EXPECT_EQ(env_.Count("heartbeat"), 10) << beat;
    EXPECT_EQ(env_.Count("kill"), 0) << beat;
    EXPECT_EQ(env_.Count("start"), 0) << beat;
    EXPECT_EQ(loop_.failures(), 0);
  }
}

TEST_F(WatcherLoopTest, FailuresThatAreNotConsecutiveStillAddUp) {
  env_.heartbeat = kNow - 120;
  // The answers between the failures do not reset the count: after these four steps it is 2, one
  // short of a check.
  env_.pings[kPort] = {Failed(), Answered(), Failed(), Answered()};
  Steps(4);
  EXPECT_EQ(loop_.failures(), 2);
  EXPECT_EQ(env_.Count("heartbeat"), 0);
  // Without the second failure here the re-ping would take the answering fallback, and the agent
  // would be spared.
  env_.pings[kPort] = {Failed(), Failed()};  // the third failure, then the re-ping
  Steps(1);
  EXPECT_EQ(loop_.failures(), 0);
  EXPECT_EQ(env_.Count("kill"), 1);
  EXPECT_EQ(env_.Count("start"), 1);
}

struct AgeCase {
  int64_t age;
  bool restarted;
};

class WatcherAgeTest : public WatcherLoopTest, public ::testing::WithParamInterface<AgeCase> {};

// Three failures lead to exactly one check, and its re-ping fails too, so the age alone decides.
TEST_P(WatcherAgeTest, RestartsOnlyAfterMoreThanSixtySeconds) {
  env_.heartbeat = kNow - GetParam().age;
  env_.fallback = Failed();
  Steps(3);
  EXPECT_EQ(env_.Count("start"), GetParam().restarted ? 1 : 0);
}

// The limit is strict: 60 seconds is spared, 61 is not. The age of -30 stands for a heartbeat in
// the future, as after a clock set back.
INSTANTIATE_TEST_SUITE_P(Ages, WatcherAgeTest,
                         ::testing::Values(AgeCase{0, false}, AgeCase{59, false},
                                           AgeCase{60, false}, AgeCase{61, true},
                                           AgeCase{100000, true}, AgeCase{-30, false}));

TEST_F(WatcherLoopTest, AfterAnErrorItKillsLogsWaitsAndStarts) {
  env_.heartbeat = kNow - 61;
  env_.fallback = Failed();
  Steps(3);
  // The log line is cut to 40 characters because After cuts its events to that length by default.
  // The assertion after the comparison looks at the rest of the line.
  const std::vector<std::string> expected = {
      "heartbeat", "address", "kill",
      ("log past time:61 pre time:" + std::to_string(kNow - 61) + ", cost 6000ms,error:Conn")
          .substr(0, 40),
      "sleep 500", "start"};
  EXPECT_EQ(env_.After("heartbeat"), expected);
  EXPECT_NE(env_.After("log past", 200)[0].find(",error:ConnectTimeoutException@watcher_loop.cc:"),
            std::string::npos);
}

TEST_F(WatcherLoopTest, AfterANullProxyItPrintsLogsKillsAndStartsAtOnce) {
  env_.heartbeat = kNow - 61;
  env_.fallback = NullProxy();
  Steps(3);
  const std::vector<std::string> expected = {
      "heartbeat", "address", "print bad QVTessarinPrx!",
      "log past time:61 pre time:" + std::to_string(kNow - 61) + ", null proxy,@watcher_loop.cc:",
      "kill", "start"};
  // Entries are compared by prefix because the log line ends in a source line number. Comparing
  // the sizes first keeps missing or extra events from slipping through the bounded loop.
  EXPECT_EQ(env_.After("heartbeat", 200).size(), expected.size());
  const auto got = env_.After("heartbeat", 200);
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i)
    EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
}

TEST_F(WatcherLoopTest, FiveFailedKillsStillRestart) {
  env_.heartbeat = kNow - 100;
  env_.fallback = NullProxy();
  // The fifth failure leaves the loop before logging and waiting, so five tries give four log
  // lines and four sleeps. The null proxy path has no restart delay, which would otherwise add a
  // fifth "sleep 500".
  env_.kills = {false, false, false, false, false};
  Steps(3);
  EXPECT_EQ(env_.Count("kill"), 5);
  EXPECT_EQ(env_.Count("log kill Tessarin failed!\n"), 4);
  EXPECT_EQ(env_.Count("sleep 500"), 4);
  EXPECT_EQ(env_.Count("start"), 1);
}

TEST_F(WatcherLoopTest, KillStopsAtTheFirstSuccess) {
  env_.heartbeat = kNow - 100;
  env_.fallback = NullProxy();
  env_.kills = {false, true};
  Steps(3);
  EXPECT_EQ(env_.Count("kill"), 2);
  EXPECT_EQ(env_.Count("log kill Tessarin failed!\n"), 1);
}

// The agent moved to another port after the watcher read config.check:
// the check finds it there and leaves it alone.
TEST_F(WatcherLoopTest, AgentAnsweringAtTheNewPortIsNotKilled) {
  env_.heartbeat = kNow - 1000;
  // Only the old port is scripted to fail; the re-ping at kPort + 1 takes the answering fallback.
  env_.pings[kPort] = {Failed(), Failed(), Failed()};
  env_.address_port = kPort + 1;
  Steps(3);
  EXPECT_EQ(env_.Count("kill"), 0);
  EXPECT_EQ(env_.Count("start"), 0);
  EXPECT_EQ(loop_.port(), kPort + 1);
  // A check that spares the agent still ends in the normal tick sleep of its step.
  EXPECT_EQ(env_.events.back(), "sleep 1000");
  Steps(5);
  // One re-ping inside the check and five steps at the adopted address make 6.
  EXPECT_EQ(env_.Count("ping 127.0.0.1:" + std::to_string(kPort + 1)), 6);
  EXPECT_EQ(env_.Count("kill"), 0);
}

TEST_F(WatcherLoopTest, UnchangedOrUnreadableAddressStillKills) {
  env_.heartbeat = kNow - 1000;
  env_.fallback = Failed();
  Steps(3);
  EXPECT_EQ(env_.Count("ping"), 4);  // three, and the one after reading config.check
  EXPECT_EQ(env_.Count("kill"), 1);
  env_.address_ok = false;
  Steps(3);
  // An unreadable address skips the re-ping, so this round adds only its three step pings: 4 + 3 =
  // 7.
  EXPECT_EQ(env_.Count("ping"), 7);
  EXPECT_EQ(env_.Count("kill"), 2);
}

TEST_F(WatcherLoopTest, UnreadableHeartbeatKeepsTheLastValueRead) {
  env_.heartbeat_open = false;
  env_.fallback = Failed();
  Steps(6);
  // The loop starts from 0, which the stale rule ignores, so a record that was never readable
  // cannot cause a kill.
  EXPECT_EQ(loop_.last_heartbeat(), 0);
  EXPECT_EQ(env_.Count("kill"), 0);
  env_.heartbeat_open = true;
  env_.heartbeat = kNow - 100;
  Steps(3);
  EXPECT_EQ(env_.Count("kill"), 1);
  env_.heartbeat_open = false;
  Steps(3);
  // The value from the earlier check is kept and still judged by its age, hence the second kill.
  EXPECT_EQ(loop_.last_heartbeat(), kNow - 100);
  EXPECT_EQ(env_.Count("kill"), 2);
}

// The subtraction wraps: for the largest and the smallest stored value the age comes out negative,
// which is not above 60. A heartbeat of 2 is the smallest positive value that counts as a real
// time.
TEST(WatcherRuleTest, ExtremeHeartbeatsNeitherOverflowNorKill) {
  EXPECT_FALSE(tessarin::IsHeartbeatStale(kNow, std::numeric_limits<int64_t>::max()));
  EXPECT_FALSE(tessarin::IsHeartbeatStale(kNow, std::numeric_limits<int64_t>::min()));
  EXPECT_TRUE(tessarin::IsHeartbeatStale(kNow, 2));
  EXPECT_FALSE(tessarin::IsHeartbeatStale(kNow, 1));
  EXPECT_FALSE(tessarin::IsHeartbeatStale(kNow, 0));
}

TEST(WatcherSettingsTest, DivisorShortensEveryWait) {
  ::setenv("TS_WATCHER_TIME_DIVISOR", "10", 1);
  const WatcherSettings fast = WatcherSettings::FromEnvironment();
  EXPECT_EQ(fast.tick_ms, 100);
  EXPECT_EQ(fast.ping_timeout_ms, 600);
  EXPECT_EQ(fast.address_retry_ms, 200);
  EXPECT_EQ(fast.kill_retry_ms, 50);
  EXPECT_EQ(fast.restart_delay_ms, 50);
  // Zero, negative, above 100, trailing text and empty: each falls back to the undivided waits, so
  // the tick is 1000 again.
  for (const char* bad : {"0", "-2", "101", "10x", ""}) {
    ::setenv("TS_WATCHER_TIME_DIVISOR", bad, 1);
    EXPECT_EQ(WatcherSettings::FromEnvironment().tick_ms, 1000) << bad;
  }
  ::unsetenv("TS_WATCHER_TIME_DIVISOR");
  const WatcherSettings normal = WatcherSettings::FromEnvironment();
  EXPECT_EQ(normal.tick_ms, 1000);
  EXPECT_EQ(normal.ping_timeout_ms, 6000);
  EXPECT_EQ(normal.address_retry_ms, 2000);
}

}  // namespace
