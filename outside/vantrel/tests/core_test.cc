#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "config_version.h"
#include "outside/vantrel/tests/installation.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"
#include "upgrade_check.h"
#include "vantrel_codes.h"
#include "version_compare.h"

namespace {

using namespace std::chrono_literals;
using ts_testing::ScriptedReply;
using vantrel::CodeName;
using vantrel_test::CountingCallback;
using vantrel_test::Installation;

TEST(VersionCompareTest, DottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
  const Case cases[] = {
      {"1.2.10", "1.2.9", 1},  {"1.2", "1.2.0", 0},   {"01.2", "1.2", 0},
      {"1.10", "1.9", 1},      {"2", "1.99.99", 1},   {"1.0.0", "1.0.1", -1},
      {" 2.1 ", "2.1", 0},     {"1.99999999999999999999", "1.9", 1},
      {"0", "0.0.0", 0},       {"1.2a", "1.2", std::nullopt}, {"", "1", std::nullopt},
      {"1..2", "1.2", std::nullopt}, {".1", "1", std::nullopt}, {"1.", "1", std::nullopt},
      {"-1", "1", std::nullopt}, {"1.2-beta", "1.2", std::nullopt}, {"1.0.debug", "1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vantrel::CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    if (c.order) {
      EXPECT_EQ(vantrel::CompareVersions(c.b, c.a), -*c.order) << c.b << " vs " << c.a;
    }
  }
}

std::string Utf16LeWithMark(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(ConfigVersionTest, SetupVersionAndWhatIsNotIt) {
  // Read as it streams: the nesting must come before the key to count.
  const std::string deep =
      "x: " + std::string(80, '[') + std::string(80, ']') + "\nsetup:\n  version: 1.0\n";
  struct Case {
    const char* name;
    std::string yaml;  // "<none>": no file
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"plain", "app:\n  libs: []\nsetup:\n  version: 2.1.0\n", "2.1.0"},
      {"quoted", "setup: {version: \"2.1.0.debug\"}\n", "2.1.0.debug"},
      {"with a mark", "\xEF\xBB\xBFsetup:\n  version: '3.0'\n", "3.0"},
      {"UTF-16", Utf16LeWithMark("setup:\n  version: 4.2\n"), "4.2"},
      {"the first of two", "setup:\n  version: 1.1\nsetup:\n  version: 9.9\n", "1.1"},
      {"nested deeper", "other:\n  setup:\n    version: 5\n", std::nullopt},
      {"setup is a list", "setup:\n  - version: 5\n", std::nullopt},
      {"version is a map", "setup:\n  version: {major: 5}\n", std::nullopt},
      {"version at the root", "version: 5\n", std::nullopt},
      {"a second document", "a: 1\n---\nsetup:\n  version: 5\n", std::nullopt},
      {"malformed", "setup:\n  version: [1,\n", std::nullopt},
      {"nested too deep", deep, std::nullopt},
      {"empty", "", std::nullopt},
      {"no file", "<none>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ts_testing::TempDir dir;
    const std::string path = dir.Sub("Config.yaml");
    if (c.yaml != "<none>") {
      ASSERT_TRUE(ts_testing::WriteBytes(path, c.yaml));
    }
    std::string version = "unchanged";
    EXPECT_EQ(vantrel::ReadSetupVersion(path, &version), c.version.has_value());
    EXPECT_EQ(version, c.version.value_or("unchanged"));
  }
}

std::map<std::string, std::string> Members(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  std::map<std::string, std::string> members;
  if (!doc.IsObject()) return members;
  for (const auto& m : doc.GetObject())
    members[m.name.GetString()] = m.value.IsString() ? m.value.GetString() : "<not a string>";
  return members;
}

class UpgradeCheckTest : public ::testing::Test {
 protected:
  std::string CheckUrl() const { return fake_.Url() + "/check.json"; }
  void Publish(const std::string& json) { fake_.SetPathReply("/check.json", ScriptedReply::Json(json)); }

  ts_testing::FakePlatform fake_;
  const vantrel::CheckLimits limits_{400};
};

TEST_F(UpgradeCheckTest, ANewerVersionWritesTheJobStartsTheUpdaterAndTerminates) {
  const std::string sha(64, 'a');
  struct Case {
    const char* name;
    std::string published;
    std::string save_path;
    std::map<std::string, std::string> job;
  };
  const std::string url = "https://dl.example/QuillonSetup-2.10.0.deb";
  const Case cases[] = {
      {"without a digest", R"({"Version": "2.10.0", "Url": ")" + url + R"("})", "/tmp/下载",
       {{"Version", "2.10.0"}, {"Url", url}, {"SavePath", "/tmp/下载"}}},
      {"with a digest", R"({"Version": "2.10.0", "Url": ")" + url + R"(", "Sha256": ")" + sha + R"("})",
       "/tmp/下载", {{"Version", "2.10.0"}, {"Url", url}, {"SavePath", "/tmp/下载"}, {"Sha256", sha}}},
      {"a relative SavePath", R"({"Version": "2.10.0", "Url": ")" + url + R"("})", "setup",
       {{"Version", "2.10.0"}, {"Url", url}, {"SavePath", "<folder>/setup"}}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    installation.WriteCfg(CheckUrl(), c.save_path);
    installation.WriteVersion("2.9.3");
    installation.InstallStandIn();
    Publish(c.published);
    if (c.job["SavePath"] == "<folder>/setup") c.job["SavePath"] = installation.folder() + "/setup";
    CountingCallback cb;
    const int code = vantrel::CheckForUpgrade(installation.cfg_path(), &cb, limits_);
    EXPECT_STREQ(CodeName(code), "kStarted");
    EXPECT_EQ(Members(installation.Job()), c.job);
    EXPECT_EQ(installation.Argument(), "1:Quillon 升级");
    EXPECT_EQ(cb.terminates, 1);
    EXPECT_EQ(cb.refs, 0);
  }
}

TEST_F(UpgradeCheckTest, AnythingMissingOrFailingHasNoEffect) {
  const std::string good = R"({"Version": "3.0", "Url": "http://dl.example/setup.deb"})";
  struct Case {
    const char* name;
    std::string check_url;  // "<fake>": the fake's address
    const char* installed;  // null: no Config.yaml
    ScriptedReply published;
    bool stand_in;
    int code;
  };
  const Case cases[] = {
      {"the same version", "<fake>", "3.0.0", ScriptedReply::Json(good), true, vantrel::kUpToDate},
      {"an older one", "<fake>", "3.1", ScriptedReply::Json(good), true, vantrel::kUpToDate},
      {"no CheckUrl", "", "2.0", ScriptedReply::Json(good), true, vantrel::kNoSettings},
      {"no Config.yaml", "<fake>", nullptr, ScriptedReply::Json(good), true, vantrel::kNoVersion},
      {"a stalled server", "<fake>", "2.0", ScriptedReply::Json(good).WithDelay(20000), true,
       vantrel::kCheckFailed},
      {"a reply that stops half-way", "<fake>", "2.0", ScriptedReply::Json(good).WithStall(20000),
       true, vantrel::kCheckFailed},
      {"an ftp Url", "<fake>", "2.0",
       ScriptedReply::Json(R"({"Version": "3.0", "Url": "ftp://dl.example/setup.deb"})"), true,
       vantrel::kBadUrl},
      {"a file Url", "<fake>", "2.0",
       ScriptedReply::Json(R"({"Version": "3.0", "Url": "file:///etc/passwd"})"), true,
       vantrel::kBadUrl},
      {"an ftp CheckUrl", "ftp://127.0.0.1/check.json", "2.0", ScriptedReply::Json(good), true,
       vantrel::kCheckFailed},
      {"404", "<fake>", "2.0", ScriptedReply::Status(404, good), true, vantrel::kCheckFailed},
      {"no JSON", "<fake>", "2.0", ScriptedReply::Text("<html>"), true, vantrel::kCheckFailed},
      {"cut JSON", "<fake>", "2.0", ScriptedReply::Json(good.substr(0, 20)), true,
       vantrel::kCheckFailed},
      {"a number as Version", "<fake>", "2.0",
       ScriptedReply::Json(R"({"Version": 3.0, "Url": "http://dl.example/setup.deb"})"), true,
       vantrel::kCheckFailed},
      {"no Url", "<fake>", "2.0", ScriptedReply::Json(R"({"Version": "3.0"})"), true,
       vantrel::kCheckFailed},
      {"a bad digest", "<fake>", "2.0",
       ScriptedReply::Json(R"({"Version": "3.0", "Url": "http://d/s", "Sha256": "xyz"})"), true,
       vantrel::kCheckFailed},
      {"no dotted version", "<fake>", "2.0",
       ScriptedReply::Json(R"({"Version": "3.0-beta", "Url": "http://d/s"})"), true,
       vantrel::kBadVersion},
      {"too large a reply", "<fake>", "2.0",
       ScriptedReply::Json(R"({"Version": "3.0", "Url": "http://d/s", "pad": ")" +
                           std::string(vantrel::kMaxPublishedBytes, 'p') + "\"}"),
       true, vantrel::kCheckFailed},
      {"no updater to start", "<fake>", "2.0", ScriptedReply::Json(good), false,
       vantrel::kStartFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    installation.WriteCfg(c.check_url == "<fake>" ? CheckUrl() : c.check_url);
    if (c.installed) installation.WriteVersion(c.installed);
    if (c.stand_in) installation.InstallStandIn();
    fake_.SetPathReply("/check.json", c.published);
    CountingCallback cb;
    const auto start = std::chrono::steady_clock::now();
    const int code = vantrel::CheckForUpgrade(installation.cfg_path(), &cb, limits_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_STREQ(CodeName(code), CodeName(c.code));
    EXPECT_EQ(cb.terminates, 0);
    EXPECT_EQ(installation.Argument(0ms), "");
    // The job is written only once the updater is about to start.
    EXPECT_EQ(installation.Job().empty(), c.code != vantrel::kStartFailed);
  }
  CountingCallback cb;
  EXPECT_EQ(vantrel::CheckForUpgrade("/nowhere/Morbith.cfg", &cb, limits_), vantrel::kNoSettings);
  EXPECT_EQ(vantrel::CheckForUpgrade("/nowhere/Morbith.cfg", nullptr, limits_),
            vantrel::kBadArguments);
}

TEST(VantrelCodesTest, EveryCodeHasItsName) {
  for (int code = vantrel::kStartFailed; code <= vantrel::kStarted; ++code)
    EXPECT_STRNE(CodeName(code), "unknown") << code;
  EXPECT_STREQ(CodeName(2), "unknown");
}

}  // namespace
