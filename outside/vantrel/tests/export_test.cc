// libvantrel.so through its one export, as the client calls it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "outside/vantrel/tests/installation.h"
#include "testing/fake_platform.h"
#include "vantrel.h"

namespace {

using namespace std::chrono_literals;
using ts_testing::ScriptedReply;
using vantrel_test::CountingCallback;
using vantrel_test::Installation;

std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

TEST(VantrelExportTest, StartsTheUpdaterForANewerVersion) {
  ts_testing::FakePlatform fake;
  fake.SetPathReply("/check.json", ScriptedReply::Json(
                                       R"({"Version": "2.0.1", "Url": "https://dl.example/s.deb"})"));
  Installation installation("安装 目录");
  installation.WriteCfg(fake.Url() + "/check.json");
  installation.WriteVersion("2.0.0");
  installation.InstallStandIn();
  CountingCallback cb;
  EXPECT_EQ(Morbith(Utf16(installation.cfg_path()).c_str(), &cb), 1);
  EXPECT_EQ(installation.Argument(), "1:Quillon 升级");
  EXPECT_EQ(cb.terminates, 1);
  EXPECT_FALSE(installation.Job().empty());
}

TEST(VantrelExportTest, AStalledServerKeepsTheClientWaitingFiveSecondsAtMost) {
  ts_testing::FakePlatform fake;
  fake.SetPathReply("/check.json", ScriptedReply::Json("{}").WithDelay(30000));
  Installation installation;
  installation.WriteCfg(fake.Url() + "/check.json");
  installation.WriteVersion("2.0.0");
  installation.InstallStandIn();
  CountingCallback cb;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LT(Morbith(Utf16(installation.cfg_path()).c_str(), &cb), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 4500ms);
  EXPECT_LT(took, 7s);
  EXPECT_EQ(cb.terminates, 0);
  EXPECT_TRUE(installation.Job().empty());
}

TEST(VantrelExportTest, NullArgumentsDoNothing) {
  CountingCallback cb;
  EXPECT_LT(Morbith(nullptr, &cb), 0);
  EXPECT_LT(Morbith(u"/nowhere/Morbith.cfg", nullptr), 0);
  EXPECT_LT(Morbith(u"", &cb), 0);
  EXPECT_EQ(cb.terminates, 0);
}

}  // namespace
