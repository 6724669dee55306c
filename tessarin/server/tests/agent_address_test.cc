// Reading the agent's address from config.check, damaged files included.
#include "tessarin/server/agent_address.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/server/server_codes.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

// One config.check text with the result ReadIpPort must give for it. The ip and port fields count
// only in rows that expect kAddressRead; in the refused rows they are fillers, as the test then
// compares ip with an empty text and leaves port unchecked.
struct AddressCase {
  const char* label;
  std::string text;
  int result;
  const char* ip;
  int port;
};

class ReadIpPortTest : public ::testing::TestWithParam<AddressCase> {
 protected:
  ts_testing::TempDir dir_;
};

TEST_P(ReadIpPortTest, ReadsOrRefuses) {
  const std::string path = dir_.Sub("config.check");
  ASSERT_TRUE(ts_testing::WriteBytes(path, GetParam().text));
  // Starting from a value that no row expects shows that a refused read clears ip itself, instead
  // of leaving an older address for the caller to use.
  std::string ip = "stale";
  int port = 7;
  EXPECT_EQ(tessarin::ReadIpPort(path, ip, port), GetParam().result);
  if (GetParam().result == tessarin::kAddressRead) {
    EXPECT_EQ(ip, GetParam().ip);
    EXPECT_EQ(port, GetParam().port);
  } else {
    EXPECT_EQ(ip, "");
  }
}

constexpr int kRead = tessarin::kAddressRead;
constexpr int kMissing = tessarin::kAddressMissing;

// The label becomes the test's name suffix, so it must be unique and hold only letters, digits and
// underscores. The port rows sit around the TCP range 1 to 65535: 0, -5 and 70000 are numbers
// outside it, and the twenty-digit one does not even fit 64 bits. Digits followed by text still
// count, so "11000abc" reads as 11000, while "abc" has no leading digits and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIpPortTest,
    ::testing::Values(
        AddressCase{"CrLf", "ip=127.0.0.1\r\nport=11000\r\nfinish=true", kRead, "127.0.0.1", 11000},
        AddressCase{"Lf", "ip=127.0.0.1\nport=11001\nfinish=true\n", kRead, "127.0.0.1", 11001},
        AddressCase{"PortFirst", "port=12000\nip=localhost", kRead, "localhost", 12000},
        AddressCase{"LaterIpWins", "ip=10.1.1.1\nip=127.0.0.1\nport=5", kRead, "127.0.0.1", 5},
        AddressCase{"TextAfterNumber", "ip=127.0.0.1\nport=11000abc", kRead, "127.0.0.1", 11000},
        AddressCase{"Empty", "", kMissing, "", 0},
        AddressCase{"NoPort", "ip=127.0.0.1\nfinish=true", kMissing, "", 0},
        AddressCase{"NoIp", "port=11000\nfinish=true", kMissing, "", 0},
        AddressCase{"EmptyIp", "ip=\nport=11000", kMissing, "", 0},
        AddressCase{"PortNotANumber", "ip=127.0.0.1\nport=abc", kMissing, "", 0},
        AddressCase{"PortEmpty", "ip=127.0.0.1\nport=", kMissing, "", 0},
        AddressCase{"PortHuge", "ip=127.0.0.1\nport=99999999999999999999", kMissing, "", 0},
        AddressCase{"PortOutOfRange", "ip=127.0.0.1\nport=70000", kMissing, "", 0},
        AddressCase{"PortZero", "ip=127.0.0.1\nport=0", kMissing, "", 0},
        AddressCase{"PortNegative", "ip=127.0.0.1\nport=-5", kMissing, "", 0},
        AddressCase{"Truncated", "ip=127.0.0.1\npor", kMissing, "", 0},
        // Blanks or ':' would add options or endpoints to the proxy text.
        AddressCase{"IpWithOptions", "ip=127.0.0.1 -p 1:tcp -h 10.0.0.1\nport=11000", kMissing, "", 0},
        AddressCase{"IpWithColon", "ip=::1\nport=11000", kMissing, "", 0},
        AddressCase{"IpQuoted", "ip=\"127.0.0.1\"\nport=11000", kMissing, "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(GetIpPortFromConfTest, ReadsTheFileThatGenServerConfWritesBesideTheProgram) {
  ts_testing::TempDir dir;
  // GetIpPortFromConf takes no path and looks beside the running program, so the program is made
  // to appear inside the temporary folder. No file named Tessarin has to exist there, since only
  // its folder matters. GenServerConf below gets that same folder, and this is what lets the
  // reader find the written file.
  ts_platform::SetExecutablePathForTesting(dir.Sub("Tessarin"));
  std::string ip;
  int port = 0;
  EXPECT_EQ(GetIpPortFromConf(ip, port), tessarin::kAddressMissing);
  ASSERT_EQ(GenServerConf(dir.path(), 11000), 0);
  EXPECT_EQ(GetIpPortFromConf(ip, port), tessarin::kAddressRead);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, 11000);
  ts_platform::SetExecutablePathForTesting("");
}

}  // namespace
