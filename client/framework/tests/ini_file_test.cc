#include "client/framework/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using ts_ini::IniFile;

struct Lookup {
  const char* section;
  const char* key;
  const char* expected;  // null: missing
};

TEST(IniFileTest, ReadsValuesAsWritten) {
  IniFile ini;
  ini.Parse(
      "; comment\r\n"
      "top=before any section\r\n"
      "[Log]\r\n"
      "  LogToMode =  FileAndView  \r\n"
      "LogOutLevel=\r\n"
      "list=a,b, c\n"
      "quoted=\"  spaced  \"\n"
      "single='x'\n"
      "half=\"open\n"
      "eq=a=b\r"
      "# hash comment\n"
      "no equals sign\n"
      "logtomode=second copy\n"
      "[ DEBUG ]\n"
      "Type=ALL\n"
      "[log]\n"
      "LogToMode=third\n"
      "Extra=merged\n"
      "[unclosed\n"
      "k=v");
  const Lookup lookups[] = {
      {"", "top", "before any section"},
      {"log", "logtomode", "FileAndView"},
      {"LOG", "LOGTOMODE", "FileAndView"},
      {"Log", "LogOutLevel", ""},
      {"Log", "list", "a,b, c"},
      {"Log", "quoted", "  spaced  "},
      {"Log", "single", "x"},
      {"Log", "half", "\"open"},
      {"Log", "eq", "a=b"},
      {"Log", "no equals sign", nullptr},
      {"Log", "extra", "merged"},
      {"debug", "type", "ALL"},
      {"unclosed", "k", "v"},
      {"Log", "missing", nullptr},
      {"nosection", "type", nullptr},
  };
  for (const auto& l : lookups) {
    EXPECT_EQ(ini.Has(l.section, l.key), l.expected != nullptr) << l.section << "/" << l.key;
    EXPECT_EQ(ini.Get(l.section, l.key, "-"), l.expected ? l.expected : "-")
        << l.section << "/" << l.key;
  }
}

TEST(IniFileTest, ReadsByByteOrderMark) {
  const std::string plain = "[debug]\r\ntype=see\r\nfilefilter=错误\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t u : std::u16string(u"[debug]\r\ntype=see\r\nfilefilter=错误\r\n")) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  for (const std::string& bytes : {plain, "\xEF\xBB\xBF" + plain, le, be, le + "\x01"}) {
    IniFile ini;
    ini.Parse(bytes);
    EXPECT_EQ(ini.Get("debug", "type"), "see");
    EXPECT_EQ(ini.Get("debug", "filefilter"), "错误");
  }
}

TEST(IniFileTest, LoadRefusesWhatItCannotRead) {
  ts_testing::TempDir dir;
  ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub("cfg.dat"), "[Log]\nLogToMode=File\n"));
  IniFile ini;
  std::string error;
  ASSERT_TRUE(ini.Load(dir.Sub("cfg.dat"), &error)) << error;
  EXPECT_EQ(ini.Get("log", "logtomode"), "File");

  EXPECT_FALSE(ini.Load(dir.Sub("missing.dat"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ini.Has("log", "logtomode"));   // the earlier contents are gone
  EXPECT_FALSE(ini.Load(dir.path(), &error));  // a folder

  const std::string big = dir.Sub("big.ini");
  ASSERT_TRUE(ts_testing::WriteBytes(big, "[s]\n"));
  ASSERT_EQ(::truncate(big.c_str(), IniFile::kMaxBytes + 1), 0);
  error.clear();
  EXPECT_FALSE(ini.Load(big, &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

// Many keys, and many copies of one key: loading stays linear.
TEST(IniFileTest, LargeFilesLoadQuickly) {
  std::string text = "[s]\n";
  for (int i = 0; i < 200000; ++i) text += "key" + std::to_string(i % 1000) + "=v\n";
  IniFile ini;
  ini.Parse(text);
  EXPECT_EQ(ini.Get("s", "key999"), "v");
}

}  // namespace
