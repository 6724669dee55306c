#include "client/framework/log_debug.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/framework/log_time.h"
#include "client/framework/tests/log_test_support.h"
#include "testing/file_bytes.h"

namespace {

using ts_client_test::Lines;
using ts_client_test::LogFolders;
using ts_client_test::Viewer;

// "<type> <group>-><message>" of each line, without the time.
std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> entries;
  for (const std::string& line : Lines(ts_testing::ReadBytes(path)))
    entries.push_back(line.substr(20));  // "yyyy-mm-dd hh:nn:ss "
  return entries;
}

// True when `text` has the shape of `pattern`, where '9' stands for any
// digit and every other character for itself.
bool Shaped(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                          : text[i] != pattern[i])
      return false;
  return true;
}

std::string Utf16Record(const std::u16string& text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes + std::string(2, '\0');
}

TEST(LogDebugTest, TypeAndFilterChooseTheDestinations) {
  LogFolders folders;
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("debug.ini"),
                                     "[Debug]\r\nType=ALL\r\nFileFilter=error\r\n"));
  Viewer viewer(folders.runtime().Sub("DebugSee.sock"));
  ASSERT_TRUE(viewer.bound());
  TLogDebug log;
  EXPECT_EQ(log.LogType(), 3);
  EXPECT_EQ(log.FilterType(), "error");
  log.Log("组", "failed", dmtError);
  log.Log("g", "details", dmtDebug);
  log.Log("g", "note", dmtInfo);
  EXPECT_EQ(Entries(folders.program().Sub("Log/Log.txt")),
            std::vector<std::string>{"Error 组->failed"});
  EXPECT_EQ(viewer.Received(),
            (std::vector<std::string>{Utf16Record(u"Error<!sp|sp!>组<!sp|sp!>failed"),
                                      Utf16Record(u"Debug<!sp|sp!>g<!sp|sp!>details"),
                                      Utf16Record(u"Info<!sp|sp!>g<!sp|sp!>note")}));
}

struct IniCase {
  const char* ini;  // null: none
  int type;
  const char* filter;
};

TEST(LogDebugTest, ReadsItsIni) {
  const IniCase cases[] = {
      {nullptr, 0, "all"},
      {"[debug]\n", 1, "all"},
      {"[debug]\ntype=See\nfilefilter=Info Error\n", 2, "info error"},
      {"[debug]\ntype=console\n", 0, "all"},
      {"[other]\ntype=see\n", 1, "all"},
  };
  for (const auto& c : cases) {
    LogFolders folders;
    if (c.ini) {
      ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("debug.ini"), c.ini));
    }
    TLogDebug log;
    EXPECT_EQ(log.LogType(), c.type) << (c.ini ? c.ini : "no file");
    EXPECT_EQ(log.FilterType(), c.filter);
    log.Log("g", "m", dmtError);
    EXPECT_EQ(folders.LogFiles().size(), c.type & 1 ? 1u : 0u);
  }
}

TEST(LogDebugTest, ValuesAndRunTimes) {
  LogFolders folders;
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("debug.ini"), "[debug]\ntype=file\n"));
  uint32_t ticks = 0xFFFFFF00u;
  TLogDebug log([&] { return ticks; });
  log.Log("v", "text", std::string_view("t"), dmtInfo);
  log.Log("v", "bytes", "b", dmtInfo);
  log.Log("v", "wide", std::u16string_view(u"中文"), dmtInfo);
  log.Log("v", "int", int32_t{-5}, dmtInfo);
  log.Log("v", "double", 0.1, dmtInfo);
  log.Log("v", "bool", true, dmtInfo);
  log.LogRunTimeStart("build");
  ticks = 0x100;  // wrapped
  log.LogRunTimeEnd("build");
  ticks = 0xFFFFFF00u + 2500;
  log.LogRunTimeEnd("build");
  log.LogRunTimeEnd("never");
  const std::vector<std::string> entries = Entries(folders.program().Sub("Log/Log.txt"));
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(
      std::vector<std::string>(entries.begin(), entries.begin() + 6),
      (std::vector<std::string>{"Info v->text:t", "Info v->bytes:b", "Info v->wide:中文",
                                "Info v->int:-5", "Info v->double:0.1", "Info v->bool:True"}));
  EXPECT_TRUE(Shaped(entries[6], "Debug 运行时间->build:9999-99-99 99:99:99.999开始执行!"))
      << entries[6];
  EXPECT_NE(entries[7].find("执行结束,用时512毫秒(约1秒)!"), std::string::npos) << entries[7];
  EXPECT_NE(entries[8].find("执行结束,用时2500毫秒(约2秒)!"), std::string::npos) << entries[8];
  EXPECT_NE(entries[9].find("never:"), std::string::npos);
  EXPECT_NE(entries[9].find("用时0毫秒(约0秒)!"), std::string::npos) << entries[9];
}

TEST(LogDebugTest, RotatesAfterTheLineThatCrossedTheLimit) {
  LogFolders folders;
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("debug.ini"), "[debug]\ntype=file\n"));
  ASSERT_EQ(::mkdir(folders.program().Sub("Log").c_str(), 0700), 0);
  const std::string current = folders.program().Sub("Log/Log.txt");
  // Just over 2048 KB once the next line is in, as the size rounds.
  ASSERT_TRUE(ts_testing::WriteBytes(current, std::string(2048 * 1024 + 600, '.') + "\n"));
  TLogDebug log;
  log.Log("g", "crossing", dmtDebug);
  std::vector<std::string> files = folders.LogFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(Shaped(files[0], "Log_99999999_999999.txt")) << files[0];
  const std::string rotated = ts_testing::ReadBytes(folders.program().Sub("Log/" + files[0]));
  EXPECT_EQ(rotated.substr(rotated.size() - 12), "g->crossing\n");
  log.Log("g", "next", dmtDebug);
  EXPECT_EQ(Entries(current), std::vector<std::string>{"Debug g->next"});
}

// A second rotation in the same second finds its name taken: the file stays
// as it is, and the older rotation is not replaced.
TEST(LogDebugTest, ARotationNeverReplacesAnother) {
  LogFolders folders;
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("debug.ini"), "[debug]\ntype=file\n"));
  ASSERT_EQ(::mkdir(folders.program().Sub("Log").c_str(), 0700), 0);
  const auto now = std::chrono::system_clock::now();
  std::set<std::string> taken;
  for (int s = 0; s < 3; ++s) {
    const std::string name =
        "Log/Log_" + ts_client::LocalTimeText(now + std::chrono::seconds(s), "%Y%m%d_%H%M%S") +
        ".txt";
    ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub(name), "older rotation\n"));
    taken.insert(name.substr(4));
  }
  const std::string current = folders.program().Sub("Log/Log.txt");
  ASSERT_TRUE(ts_testing::WriteBytes(current, std::string(2100 * 1024, '.') + "\n"));
  TLogDebug log;
  log.Log("g", "kept", dmtDebug);
  for (const std::string& name : taken)
    EXPECT_EQ(ts_testing::ReadBytes(folders.program().Sub("Log/" + name)), "older rotation\n");
  const std::string text = ts_testing::ReadBytes(current);
  EXPECT_EQ(text.substr(text.size() - 8), "g->kept\n");
}

// Two threads of 10 000 lines each, while the file rotates: every line
// whole, and each exactly once.
TEST(LogDebugTest, ThreadsWriteWholeLines) {
  LogFolders folders;
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("debug.ini"), "[debug]\ntype=file\n"));
  ASSERT_EQ(::mkdir(folders.program().Sub("Log").c_str(), 0700), 0);
  ASSERT_TRUE(ts_testing::WriteBytes(folders.program().Sub("Log/Log.txt"),
                                     std::string(2048 * 1024, '.') + "\n"));
  TLogDebug log;
  auto write = [&](char who) {
    for (int i = 0; i < 10000; ++i)
      log.Log(std::string(1, who), std::to_string(i) + std::string(40, who), dmtInfo);
  };
  std::thread a(write, 'a'), b(write, 'b');
  a.join();
  b.join();
  std::set<std::string> seen;
  size_t files = 0;
  for (const std::string& name : folders.LogFiles()) {
    ++files;
    for (const std::string& line :
         Lines(ts_testing::ReadBytes(folders.program().Sub("Log/" + name)))) {
      if (line.find_first_not_of('.') == std::string::npos) continue;
      // "<date> <time> Info <who>-><i><who x 40>"
      ASSERT_GE(line.size(), 69u) << line;
      ASSERT_TRUE(Shaped(line.substr(0, 25), "9999-99-99 99:99:99 Info ")) << line;
      const char who = line[25];
      ASSERT_TRUE((who == 'a' || who == 'b') && line.compare(26, 2, "->") == 0) << line;
      const size_t digits_end = line.find_first_not_of("0123456789", 28);
      ASSERT_EQ(line.substr(digits_end), std::string(40, who)) << line;
      EXPECT_TRUE(seen.insert(line.substr(25, digits_end - 25)).second) << line;
    }
  }
  EXPECT_EQ(seen.size(), 20000u);
  EXPECT_GE(files, 2u);  // it rotated on the way
}

}  // namespace
