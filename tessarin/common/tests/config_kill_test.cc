// The agent's configuration files rewritten again and again while SIGKILL
// cuts the writer short: each file is always whole, config.server as of the
// last run of GenServerConf or the one after, config.check (written second)
// at most one run behind it.
#include <gtest/gtest.h>

#include <string>

#include "tessarin/common/common_utils.h"
#include "testing/file_bytes.h"
#include "testing/kill_loop.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kFirstPort = 20000;

std::string ServerText(int port) {
  return "Tessarin.Endpoints = tcp -h 127.0.0.1 -p " + std::to_string(port) +
         "\r\nIce.Default.Timeout=10000\r\nIce.Warn.Connections=1\r\n";
}
std::string CheckText(int port) {
  return "ip=127.0.0.1\r\nport=" + std::to_string(port) + "\r\nfinish=true";
}

class ConfigKillTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GenServerConf(dir_.path(), kFirstPort), 0); }

  // The run config.check holds; -1 for a file that no run wrote.
  int64_t Check() {
    const int port = ReadServerPort(dir_.path());
    const int64_t server = port - kFirstPort;
    if (port < kFirstPort ||
        ts_testing::ReadBytes(dir_.Sub("conf/config.server")) != ServerText(port)) {
      return -1;
    }
    const std::string check = ts_testing::ReadBytes(dir_.Sub("conf/config.check"));
    if (check == CheckText(port)) return server;
    return server > 0 && check == CheckText(port - 1) ? server - 1 : -1;
  }

  ts_testing::TempDir dir_;
};

TEST_F(ConfigKillTest, EveryReadFindsWholeFiles) {
  ts_testing::KillLoopOptions options;
  options.seed = 20240613;
  options.max_delay_us = 20000;
  ts_testing::ExpectWholeAfterKills(
      options,
      [this](int64_t k) { return GenServerConf(dir_.path(), kFirstPort + static_cast<int>(k)) == 0; },
      [this] { return Check(); });
}

}  // namespace
