/*
 * Exercises the helpers that write and read the agent's configuration, find its folders, print
 * JSON and cut UTF-8 text. GenServerConf writes config.server and config.check, ReadServerPort
 * takes the port back from the first line of config.server, and MoveServerPort replaces that
 * number and writes config.check to match. The file tests work in temporary folders and compare
 * whole files. The work path and the program path are process-wide, so their fixture resets them
 * after each test.
 */
#include "tessarin/common/common_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/paths.h"
#include "testing/file_bytes.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

TEST(GenServerConfTest, WritesBothFilesByteForByte) {
  ts_testing::TempDir dir;
  ASSERT_EQ(GenServerConf(dir.path(), 11000), 0);
  EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.server")),
            "Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11000\r\n"
            "Ice.Default.Timeout=10000\r\n"
            "Ice.Warn.Connections=1\r\n");
  EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.check")), "ip=127.0.0.1\r\nport=11000\r\nfinish=true");
  EXPECT_EQ(ReadServerPort(dir.path()), 11000);
  // A second run over the existing folder rewrites both files whole.
  ts_testing::LogCapture log;
  ASSERT_EQ(GenServerConf(dir.path(), 11001), 0);
  EXPECT_TRUE(log.Contains("work_path:" + dir.path()));
  EXPECT_TRUE(log.Contains(dir.Sub("conf") + " exist!"));
  EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.check")), "ip=127.0.0.1\r\nport=11001\r\nfinish=true");
  EXPECT_EQ(ReadServerPort(dir.path()), 11001);
}

TEST(GenServerConfTest, MissingParentFailsAndWritesNothing) {
  ts_testing::TempDir dir;
  ts_testing::LogCapture log;
  EXPECT_EQ(GenServerConf(dir.Sub("absent"), 11000), -1);
  EXPECT_TRUE(log.Contains("create config dir failed!"));
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("absent")));
}

// A folder named config.server blocks that file. The call logs this, goes on to config.check and
// returns 0, so a result of 0 doesn't tell that both files were written.
TEST(GenServerConfTest, UnwritableFileIsLoggedAndStillSucceeds) {
  ts_testing::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Sub("conf").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.Sub("conf/config.server").c_str(), 0700), 0);  // in the way
  ts_testing::LogCapture log;
  EXPECT_EQ(GenServerConf(dir.path(), 11000), 0);
  EXPECT_TRUE(log.Contains("config.server failed!"));
  EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.check")), "ip=127.0.0.1\r\nport=11000\r\nfinish=true");
}

struct PortCase {
  const char* name;
  const char* first_lines;  // nullptr: no file
  int port;
  // True when there is no first line or it has no blank. A last word that isn't a usable number
  // gives -1 without this log line.
  bool logs_bad;
};

class ReadServerPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ReadServerPortTest, ReadsLastWordOfFirstLine) {
  ts_testing::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Sub("conf").c_str(), 0700), 0);
  // The conf folder exists in each case, so Missing tests a missing file, not a missing folder.
  if (GetParam().first_lines) ts_testing::WriteBytes(dir.Sub("conf/config.server"), GetParam().first_lines);
  ts_testing::LogCapture log;
  EXPECT_EQ(ReadServerPort(dir.path()), GetParam().port);
  EXPECT_EQ(log.Contains("bad config.server!"), GetParam().logs_bad);
}

// The word after the last blank is read, whatever option it belongs to: with -t 60000 appended the
// result is 60000, not 11000. A blank at the end leaves no digits there and gives -1. Parsing
// stops at the first character that isn't a digit, so 80x gives 80. 99999999999 exceeds the
// 2147483647 of a 32-bit int and gives -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadServerPortTest,
    ::testing::Values(
        PortCase{"CrLf", "Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11000\r\nx=1\r\n", 11000, false},
        PortCase{"Lf", "Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11002\n", 11002, false},
        PortCase{"NoLineEnd", "a -p 12345", 12345, false},
        PortCase{"AppendedOption", "tcp -h 127.0.0.1 -p 11000 -t 60000\r\n", 60000, false},
        PortCase{"TrailingBlank", "tcp -h 127.0.0.1 -p 11000 \r\n", -1, false},
        PortCase{"NotANumber", "tcp -h 127.0.0.1 -p abc\r\n", -1, false},
        PortCase{"DigitsThenText", "tcp -p 80x\r\n", 80, false},
        PortCase{"TooBig", "tcp -p 99999999999\r\n", -1, false},
        PortCase{"NoBlank", "Tessarin.Endpoints=tcp\r\n", -1, true},
        PortCase{"Empty", "", -1, true}, PortCase{"Missing", nullptr, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoveCase {
  const char* name;
  const char* before;  // config.server
  const char* after;
};

class MoveServerPortTest : public ::testing::TestWithParam<MoveCase> {};

// Only the number that ReadServerPort reads changes; every other byte, the
// line ends and the file's mode stay.
TEST_P(MoveServerPortTest, ChangesOnlyThePort) {
  ts_testing::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Sub("conf").c_str(), 0700), 0);
  const std::string path = dir.Sub("conf/config.server");
  ts_testing::WriteBytes(path, GetParam().before);
  // Differs from the usual 0644 and 0600, so a rewrite that makes a new file without carrying the
  // mode over fails below.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(MoveServerPort(dir.path(), 11001, &error)) << error;
  EXPECT_EQ(ts_testing::ReadBytes(path), GetParam().after);
  EXPECT_EQ(ReadServerPort(dir.path()), 11001);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The test never created config.check, so the move has to write it whole, not just edit it.
  EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.check")),
            "ip=127.0.0.1\r\nport=11001\r\nfinish=true");
}

// Just the digits are swapped: 80x becomes 11001x and +80 becomes +11001. The new number can be
// longer than the old one, as 9 to 11001 adds four bytes, so the rest of the file has to shift.
// The -p 80 on a second line stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveServerPortTest,
    ::testing::Values(
        MoveCase{"EverySettingKept",
                 "Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11000\r\nIce.Default.Timeout=10000\r\n"
                 "CHECK_SINGLE_INSTANCE=1\r\nLOG_LEVEL=0\r\nQV_URL=http://x/index.php?\r\n",
                 "Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11001\r\nIce.Default.Timeout=10000\r\n"
                 "CHECK_SINGLE_INSTANCE=1\r\nLOG_LEVEL=0\r\nQV_URL=http://x/index.php?\r\n"},
        MoveCase{"LfAndNoLastLineEnd", "Tessarin.Endpoints = tcp -p 9\nLOG_LEVEL=2",
                 "Tessarin.Endpoints = tcp -p 11001\nLOG_LEVEL=2"},
        MoveCase{"OnlyLine", "a -p 12345", "a -p 11001"},
        MoveCase{"TextAfterTheDigits", "tcp -p 80x\r\n-p 80\r\n", "tcp -p 11001x\r\n-p 80\r\n"},
        MoveCase{"SignKept", "tcp -p +80\r\n", "tcp -p +11001\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a port to move, nothing is written.
TEST(MoveServerPortTest, UnreadableOrPortlessFileStaysAsItWas) {
  // In turn: no blank in the first line, no digits after its last blank, and an empty file.
  for (const char* before : {"Tessarin.Endpoints=tcp\r\nLOG_LEVEL=0\r\n", "x -p abc\r\n", ""}) {
    ts_testing::TempDir dir;
    ASSERT_EQ(::mkdir(dir.Sub("conf").c_str(), 0700), 0);
    ts_testing::WriteBytes(dir.Sub("conf/config.server"), before);
    // A marker that shows config.check is left alone when the move fails.
    ts_testing::WriteBytes(dir.Sub("conf/config.check"), "old");
    std::string error;
    EXPECT_FALSE(MoveServerPort(dir.path(), 11001, &error)) << before;
    EXPECT_NE(error.find("config.server"), std::string::npos) << error;
    EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.server")), before);
    EXPECT_EQ(ts_testing::ReadBytes(dir.Sub("conf/config.check")), "old");
  }
  // Here even the conf folder is absent, and the failed call must not create it.
  ts_testing::TempDir dir;
  std::string error;
  EXPECT_FALSE(MoveServerPort(dir.path(), 11001, &error));
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("conf")));
}

class WorkPathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An empty work path means no override, so GetWorkPath falls back to the program's folder.
    SetWorkPath("");
    ts_platform::SetExecutablePathForTesting("");
  }
};

TEST_F(WorkPathTest, OverrideWinsElseProgramFolder) {
  ts_platform::SetExecutablePathForTesting("/opt/agent/Tessarin");
  EXPECT_EQ(GetExeDir(), "/opt/agent");
  EXPECT_EQ(GetExeName(), u"Tessarin");
  EXPECT_EQ(GetWorkPath(), "/opt/agent");
  SetWorkPath("/data/用户");
  EXPECT_EQ(GetWorkPath(), "/data/用户");
  EXPECT_EQ(GetWorkPathW(), u"/data/用户");
  // A program path without a slash has no folder part, so the folder is empty, and so is the work
  // path that falls back to it.
  ts_platform::SetExecutablePathForTesting("Tessarin");
  SetWorkPath("");
  EXPECT_EQ(GetExeDir(), "");
  EXPECT_EQ(GetWorkPath(), "");
  EXPECT_EQ(GetServerIP(), "127.0.0.1");
}

TEST(JsonToStringTest, CompactAndInMemberOrder) {
  rapidjson::Document doc;
  // The name b comes before a on purpose: members keep the order they were parsed in and aren't
  // sorted. The spaces go, and the CJK character stays as UTF-8 instead of being escaped.
  doc.Parse(R"({ "b" : 1, "a" : [true, null, "文"], "c": {"x": 1.5} })");
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(JsonToString(doc), R"({"b":1,"a":[true,null,"文"],"c":{"x":1.5}})");
}

struct LengthCase {
  std::string text;
  int length;
};

class Utf8LengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Utf8LengthTest, CountsCharacters) {
  // An exact-size heap copy lets ASan catch any read past the zero.
  std::unique_ptr<char[]> copy(new char[GetParam().text.size() + 1]);
  std::memcpy(copy.get(), GetParam().text.c_str(), GetParam().text.size() + 1);
  EXPECT_EQ(Utf8Length(copy.get()), GetParam().length);
}

// A sequence counts once even when the text ends inside it: a, then F0 9F, gives 2, and FC 80 80
// gives 1. Stray continuation bytes, FE and FF count one each. The literals are split before cde
// because a hex escape would take those letters as further digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8LengthTest,
    ::testing::Values(LengthCase{"", 0}, LengthCase{"abc", 3}, LengthCase{"a\xC3\xA9" "cde", 5},
                      LengthCase{"术语库", 3}, LengthCase{"\xF0\x9F\x98\x80!", 2},
                      LengthCase{"\x80\x80", 2},       // stray continuation bytes
                      LengthCase{"ab\xE4", 3},         // lead byte cut off by the zero
                      LengthCase{"a\xF0\x9F", 2},      // four-byte lead with one follower
                      LengthCase{"\xFC\x80\x80", 1},   // six-byte lead, cut off
                      LengthCase{"\xFE\xFF", 2}));

struct SubstrCase {
  std::string text;
  int start;
  int end;
  const char* expected;  // nullptr: no result
};

class Utf8SubstrTest : public ::testing::TestWithParam<SubstrCase> {};

TEST_P(Utf8SubstrTest, CutsByCharacters) {
  std::unique_ptr<char[]> copy(new char[GetParam().text.size() + 1]);
  std::memcpy(copy.get(), GetParam().text.c_str(), GetParam().text.size() + 1);
  char* got = Utf8Substr(copy.get(), GetParam().start, GetParam().end);
  if (!GetParam().expected) {
    EXPECT_EQ(got, nullptr);
  } else {
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, GetParam().expected);
  }
  // The caller owns the result and releases it with free, which also accepts the null of the cases
  // without a result.
  std::free(got);
}

// Both numbers are character indexes and the end is exclusive: 1 to 2 of three CJK characters
// gives the middle one, bytes 3 to 5. A start at or past the length gives null, even for an empty
// text. An end past the length is cut to it, and an end before a valid start gives an empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8SubstrTest,
    ::testing::Values(SubstrCase{"abc", 3, 5, nullptr}, SubstrCase{"abc", 0, 3, "abc"},
                      SubstrCase{"a\xC3\xA9" "cde", 1, 3, "\xC3\xA9" "c"},
                      SubstrCase{"a\xC3\xA9" "cde", 2, 100, "cde"},
                      SubstrCase{"术语库", 0, 1000, "术语库"}, SubstrCase{"术语库", 1, 2, "语"},
                      SubstrCase{"abc", 2, 1, ""}, SubstrCase{"", 0, 1, nullptr},
                      SubstrCase{"ab\xE4", 2, 3, "\xE4"},
                      SubstrCase{"ab\xE4", 0, 10, "ab\xE4"}));

}  // namespace
