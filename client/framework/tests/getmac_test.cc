#include "client/framework/getmac.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct IdCase {
  const char* name;
  std::vector<std::string> addresses;  // in list order
  int count;
  const char* joined;
  const char* hashed;  // MD5 of `joined`, by Python's hashlib; "unknow" unhashed
};

TEST(GetMacTest, IdFromTheAdaptersAddresses) {
  const char* both = "00-0A-0B-0C-0D-0E00-1A-2B-3C-4D-5E";
  const char* both_md5 = "91eaf3843cf9d2422143aeaafaa832bb";
  const IdCase cases[] = {
      {"two adapters", {"00-1A-2B-3C-4D-5E", "00-0A-0B-0C-0D-0E"}, -1, both, both_md5},
      {"in the other order", {"00-0A-0B-0C-0D-0E", "00-1A-2B-3C-4D-5E"}, -1, both, both_md5},
      {"lower case and blanks",
       {" 00-1a-2b-3c-4d-5e ", "", "00-0A-0B-0C-0D-0E"},
       -1,
       both,
       both_md5},
      {"twice the same",
       {"00-1A-2B-3C-4D-5E", "00-1A-2B-3C-4D-5E"},
       -1,
       "00-1A-2B-3C-4D-5E00-1A-2B-3C-4D-5E",
       "d631fb57c27b5823601b3fc096e92e19"},
      {"the first adapter only",
       {"00-1A-2B-3C-4D-5E", "00-0A-0B-0C-0D-0E"},
       1,
       "00-1A-2B-3C-4D-5E",
       "3542869c3b6ec293a0013a9484664e4d"},
      {"no address", {"", " "}, -1, "unknow", "unknow"},
      {"no adapter", {}, -1, "unknow", "unknow"},
      {"none counted", {"00-1A-2B-3C-4D-5E"}, 0, "unknow", "unknow"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ts_client::MachineIdFromAddresses(c.addresses, false, c.count), c.joined) << c.name;
    EXPECT_EQ(ts_client::MachineIdFromAddresses(c.addresses, true, c.count), c.hashed) << c.name;
  }
}

TEST(GetMacTest, MacToStr) {
  const uint8_t bytes[] = {0x00, 0x1A, 0x2B, 0xFC, 0x4D, 0x5E, 0x07, 0xFF};
  EXPECT_EQ(MacToStr(bytes, 6), "00-1A-2B-FC-4D-5E");
  EXPECT_EQ(MacToStr(bytes, 8), "00-1A-2B-FC-4D-5E-07-FF");
  EXPECT_EQ(MacToStr(bytes, 1), "00");
  EXPECT_EQ(MacToStr(bytes, 0), "");
}

// This machine's own adapters: loopback is not among them, and the id is
// either the digest or "unknow".
TEST(GetMacTest, ThisMachine) {
  for (const ts_client::Adapter& a : ts_client::ListAdapters()) EXPECT_NE(a.name, "lo");
  const std::string id = GetMacAddresses(true, -1);
  EXPECT_TRUE(id == "unknow" ||
              (id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos))
      << id;
  EXPECT_EQ(GetMacAddresses(true, -1), id);
}

}  // namespace
