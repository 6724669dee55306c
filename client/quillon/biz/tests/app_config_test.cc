// The two settings files, the protected password and failed saves.
#include "client/quillon/biz/app_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>
#include <filesystem>

#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/variant_path.h"
#include "platform/protect.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

using quillon_test::Yaml;

std::string Protected(const std::string& plain) {
  std::string blob;
  EXPECT_TRUE(ts_platform::ProtectData(plain, &blob));
  return QByteArray(blob.data(), static_cast<qsizetype>(blob.size())).toBase64().toStdString();
}

class AppConfigTest : public testing::Test {
 protected:
  AppConfigTest() : data_(root_.Sub("share/Quillon")), config_(program_.path(), data_) {
    ::setenv("TS_PROTECT_KEY_DIR", keys_.Sub("key").c_str(), 1);
  }
  ~AppConfigTest() override { ::unsetenv("TS_PROTECT_KEY_DIR"); }

  std::string AppDataFile() const { return data_ + "/AppConfig.yaml"; }
  CVariant Saved() const { return Yaml(ts_testing::ReadBytes(AppDataFile())); }
  void WriteAppData(const std::string& text) {
    std::filesystem::create_directories(data_);
    ASSERT_TRUE(ts_testing::WriteBytes(AppDataFile(), text));
  }

  ts_testing::TempDir program_, root_, keys_;
  std::string data_;
  TAppConfig config_;
};

TEST_F(AppConfigTest, WithoutFilesEverythingReadsEmptyAndTheFirstSaveMakesThem) {
  config_.Load();
  const CVariant login = VarItem(config_.AppDataConfig(), "login");
  EXPECT_EQ(VarAsText(VarItem(login, "user")), "");
  EXPECT_EQ(config_.LoginPassword(), "");
  EXPECT_FALSE(VarAsBool(VarItem(login, "autoLogon")));
  EXPECT_FALSE(VarAsBool(VarItem(login, "save")));
  EXPECT_EQ(VarAsText(VarItem(config_.Config(), {"setup", "version"})), "");

  VarSetItem(VarPath(config_.AppDataConfig(), {"login"}), "autoLogon", true);
  config_.SaveAppData();
  struct stat st;
  ASSERT_EQ(::stat(AppDataFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(VarAsBool(VarItem(Saved(), {"login", "autoLogon"})));
  EXPECT_FALSE(std::filesystem::exists(program_.Sub("Config.yaml")));  // only ever read
}

TEST_F(AppConfigTest, ConfigIsReadInTheEncodingItsMarkNames) {
  const std::u16string text = u"setup:\n  version: '3.1.0 版'\napp:\n  noTriggerSync: true\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t u : text) {
    le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  }
  const Case cases[] = {
      {"UTF-16LE", le},
      {"UTF-16BE", be},
      {"UTF-8 with a mark", "\xEF\xBB\xBFsetup: {version: 3.1.0 版}\napp: {noTriggerSync: true}\n"},
      {"UTF-8", "setup: {version: 3.1.0 版}\napp: {noTriggerSync: true}\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ts_testing::WriteBytes(program_.Sub("Config.yaml"), c.bytes));
    config_.Load();
    EXPECT_EQ(VarAsText(VarItem(config_.Config(), {"setup", "version"})), "3.1.0 版") << c.name;
    EXPECT_TRUE(VarAsBool(VarItem(config_.Config(), {"app", "noTriggerSync"}))) << c.name;
  }
}

TEST_F(AppConfigTest, APlainPasswordOfAnEarlierReleaseIsUsedThenStoredProtected) {
  for (const char* plain : {"p@ss 秘密&=", "123456"}) {
    WriteAppData(std::string("login:\n  user: alice\n  password: ") + (plain[0] == 'p' ? "'" : "") +
                 plain + (plain[0] == 'p' ? "'" : "") + "\n  save: true\n");
    config_.Load();
    EXPECT_EQ(config_.LoginPassword(), plain);
    config_.SaveAppData();
    const std::string bytes = ts_testing::ReadBytes(AppDataFile());
    EXPECT_EQ(bytes.find(plain), std::string::npos) << bytes;
    const std::string stored = VarAsText(VarItem(Saved(), {"login", "password"}));
    std::string unprotected;
    const QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(stored));
    EXPECT_TRUE(ts_platform::UnprotectData(blob.toStdString(), &unprotected));
    EXPECT_EQ(unprotected, plain);
    // A second save keeps the protected value as it is.
    config_.SaveAppData();
    EXPECT_EQ(ts_testing::ReadBytes(AppDataFile()), bytes);
    TAppConfig again(program_.path(), data_);
    again.Load();
    EXPECT_EQ(again.LoginPassword(), plain);
  }
}

TEST_F(AppConfigTest, ANewPasswordIsStoredProtected) {
  config_.Load();
  config_.SetLoginPassword("fresh");
  EXPECT_EQ(config_.LoginPassword(), "fresh");
  config_.SaveAppData();
  EXPECT_EQ(ts_testing::ReadBytes(AppDataFile()).find("fresh"), std::string::npos);
  TAppConfig again(program_.path(), data_);
  again.Load();
  EXPECT_EQ(again.LoginPassword(), "fresh");
}

TEST_F(AppConfigTest, ABlobUnderAnotherKeyStaysText) {
  const std::string blob = Protected("not a password");
  WriteAppData("login:\n  user: " + blob + "\napp:\n  note: " + blob + "\n");
  config_.Load();
  EXPECT_EQ(VarAsText(VarItem(config_.AppDataConfig(), {"login", "user"})), blob);
  EXPECT_EQ(config_.LoginPassword(), "");
  config_.SaveAppData();
  EXPECT_EQ(VarAsText(VarItem(Saved(), {"login", "user"})), blob);
  EXPECT_EQ(VarAsText(VarItem(Saved(), {"app", "note"})), blob);
  EXPECT_TRUE(VarItem(Saved(), {"login", "password"}).IsNull());
}

TEST_F(AppConfigTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old = "login:\n  user: alice\n  password: plain\n";
  struct Case {
    const char* name;
    const char* key_dir;  // null: the test's own
    std::string bad_text;
  };
  const Case cases[] = {
      {"a text that is no UTF-8", nullptr, "\xFF\xFE bad"},
      {"no key to protect the password with", "/dev/null/key", ""},
  };
  for (const Case& c : cases) {
    WriteAppData(old);
    config_.Load();
    if (!c.bad_text.empty()) VarSetItem(VarPath(config_.AppDataConfig(), {"app"}), "x", c.bad_text);
    if (c.key_dir) ::setenv("TS_PROTECT_KEY_DIR", c.key_dir, 1);
    EXPECT_THROW(config_.SaveAppData(), EBizFileError) << c.name;
    ::setenv("TS_PROTECT_KEY_DIR", keys_.Sub("key").c_str(), 1);
    EXPECT_EQ(ts_testing::ReadBytes(AppDataFile()), old) << c.name;
    EXPECT_FALSE(std::filesystem::exists(AppDataFile() + ".tmp")) << c.name;
  }
}

TEST_F(AppConfigTest, ADamagedFileFailsTheLoadAndChangesNoMap) {
  WriteAppData("login: {user: alice}\n");
  config_.Load();
  const std::string damaged[] = {"login: {user: alice\n", "- a\n- b\n", "just text\n",
                                 std::string(200, '[') + std::string(200, ']'),
                                 std::string("\xFF\xFEl\x00o\x00g", 7)};
  for (const std::string& text : damaged) {
    WriteAppData(text);
    try {
      config_.Load();
      ADD_FAILURE() << "loaded " << text;
    } catch (const EBizFileError& e) {
      EXPECT_NE(std::string(e.what()).find(AppDataFile()), std::string::npos) << e.what();
    }
    EXPECT_EQ(VarAsText(VarItem(config_.AppDataConfig(), {"login", "user"})), "alice") << text;
    EXPECT_EQ(ts_testing::ReadBytes(AppDataFile()), text);
  }
}

}  // namespace
}  // namespace quillon
