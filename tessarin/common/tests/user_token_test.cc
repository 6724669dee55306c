/*
 * Checks the file that keeps the signed-in user's id and token between runs. WriteUserTokenFile
 * stores the two as protected fields on one tab-separated line, and ReadUserTokenFile takes them
 * back, also from lines in the older scrambled form. The fixture supplies a key folder and a work
 * folder with conf in it, and its Read helper fills user_ and token_. Those members keep their
 * values between reads, which some tests use to see whether a read set anything.
 */
#include "tessarin/common/user_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "corvasse/textrules/utf_convert.h"
#include "testing/file_bytes.h"
#include "testing/log_capture.h"
#include "testing/token_test_support.h"

using tessarin::ReadUserTokenFile;
using tessarin::UserTokenPath;
using tessarin::WriteUserTokenFile;

namespace {

class UserTokenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(work_.Sub("conf").c_str(), 0700), 0); }
  std::string Path() const { return UserTokenPath(work_.path()); }
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a test reads it. Binary mode keeps the line ends as given.
  void Put(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }
  void Read() { ReadUserTokenFile(work_.path(), &user_, &token_); }

  ScopedKeyFolder keys_;
  ts_testing::TempDir work_;
  std::string user_, token_;
};

TEST_F(UserTokenTest, WritesOneProtectedPrivateLine) {
  ASSERT_EQ(WriteUserTokenFile(work_.path(), "10086", "tok-秘密"), 0);
  const std::string bytes = ts_testing::ReadBytes(Path());
  // Asserted, because size() - 2 below would wrap around for a shorter file.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(bytes.find("10086"), std::string::npos);
  EXPECT_EQ(bytes.find("tok"), std::string::npos);
  // Exactly one tab means one line with two fields, and no tab inside either field.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\t'), 1);
  struct stat st;
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Read();
  EXPECT_EQ(user_, "10086");
  EXPECT_EQ(token_, "tok-秘密");
}

TEST_F(UserTokenTest, EmptyTokenLeavesAnEmptyFile) {
  ASSERT_EQ(WriteUserTokenFile(work_.path(), "10086", "t"), 0);
  // An empty token removes the stored user as well: the file from the first write is emptied
  // although an id is passed.
  ASSERT_EQ(WriteUserTokenFile(work_.path(), "10086", ""), 0);
  EXPECT_EQ(ts_testing::ReadBytes(Path()), "");
  Read();
  EXPECT_EQ(user_, "");
  EXPECT_EQ(token_, "");
}

struct FileCase {
  const char* name;
  std::string bytes;
  const char* user;
  const char* token;
  // Whether the wrong-format message is expected. It depends on the number of fields in a line,
  // not on whether a field can be decoded.
  bool logs_format;
};

class UserTokenFileTest : public UserTokenTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(UserTokenFileTest, ReadsTheStoredUser) {
  Put(GetParam().bytes);
  ts_testing::LogCapture log;
  Read();
  EXPECT_EQ(user_, GetParam().user);
  EXPECT_EQ(token_, GetParam().token);
  EXPECT_EQ(log.Contains("The format of " + Path() +
                         " is wrong, correct format is:userid\ttoken"),
            GetParam().logs_format);
}

// Each field has a shift of its own, and the texts all differ, so a result shows which field it
// came from.
const std::string kA = Scramble(u"42", 200);
const std::string kB = Scramble(u"abc", 7);
const std::string kC = Scramble(u"77", 0);
const std::string kD = Scramble(u"xyz", 128);

// Lines are taken in order and a later good one replaces the values of an earlier one, so 77 and
// xyz win over 42 and abc. A line without exactly two fields is logged and changes nothing. A
// field that can't be decoded, such as the seven digits of c800a91, comes out empty without the
// log line, and the token beside it is still read.
INSTANTIATE_TEST_SUITE_P(
    Files, UserTokenFileTest,
    ::testing::Values(
        FileCase{"CrLf", kA + "\t" + kB + "\r\n", "42", "abc", false},
        FileCase{"Lf", kA + "\t" + kB + "\n", "42", "abc", false},
        FileCase{"NoLineEnd", kA + "\t" + kB, "42", "abc", false},
        FileCase{"TabsCollapse", kA + "\t\t" + kB + "\r\n", "42", "abc", false},
        FileCase{"SecondLineWins", kA + "\t" + kB + "\r\n" + kC + "\t" + kD + "\r\n", "77", "xyz",
                 false},
        FileCase{"ThreeFields", kA + "\t" + kB + "\t" + kC + "\r\n", "", "", true},
        FileCase{"BadSecondLineKeepsFirst", kA + "\t" + kB + "\r\n" + kC + "\r\n", "42", "abc",
                 true},
        FileCase{"Empty", "", "", "", false},
        FileCase{"UnreadableField", "c800a91\t" + kB + "\r\n", "", "abc", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserTokenTest, MissingFileSetsNothing) {
  // A value that can't come from a file, to show that a missing file leaves the outputs alone
  // instead of clearing them.
  user_ = "keep";
  Read();
  EXPECT_EQ(user_, "keep");
}

TEST_F(UserTokenTest, OldFormIsReplacedAtTheNextWrite) {
  Put(kA + "\t" + kB + "\r\n");
  Read();
  ASSERT_EQ(user_, "42");
  ASSERT_EQ(WriteUserTokenFile(work_.path(), user_, token_), 0);
  const std::string bytes = ts_testing::ReadBytes(Path());
  EXPECT_EQ(bytes.find(kA), std::string::npos);
  EXPECT_EQ(bytes.find(kB), std::string::npos);
  // Cleared so that the values checked below must come from the rewritten file and not from the
  // first read.
  user_.clear();
  token_.clear();
  Read();
  EXPECT_EQ(user_, "42");
  EXPECT_EQ(token_, "abc");
}

TEST_F(UserTokenTest, MakesAMissingConfFolderPrivate) {
  // A second folder, because the fixture has already made conf in its own.
  ts_testing::TempDir other;
  ASSERT_EQ(WriteUserTokenFile(other.path(), "1", "2"), 0);
  struct stat st;
  ASSERT_EQ(::stat(other.Sub("conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UserTokenTest, UnwritableFileKeepsTheOldOne) {
  ASSERT_EQ(WriteUserTokenFile(work_.path(), "1", "2"), 0);
  const std::string before = ts_testing::ReadBytes(Path());
  ts_testing::TempDir other;
  // With a regular file named conf in the way, neither the folder nor the token file can be made.
  std::ofstream(other.Sub("conf")) << "a file, not a folder";
  ts_testing::LogCapture log;
  EXPECT_EQ(WriteUserTokenFile(other.path(), "1", "2"), TOKEN_FILE_ERROR);
  EXPECT_TRUE(log.Contains("login open file:" + other.Sub("conf/user.token") + "failed!"));
  EXPECT_EQ(ts_testing::ReadBytes(Path()), before);
}

TEST_F(UserTokenTest, FailedProtectionLeavesTheFileEmpty) {
  ASSERT_EQ(WriteUserTokenFile(work_.path(), "1", "2"), 0);
  // A key file that others may read is refused, so protecting the fields fails. The user stored by
  // the first write is lost too: the file ends up empty, not with its old line.
  ASSERT_EQ(::chmod((keys_.path() + "/key").c_str(), 0644), 0);
  ts_testing::LogCapture log;
  EXPECT_EQ(WriteUserTokenFile(work_.path(), "10086", "secret-token"), TOKEN_FILE_ERROR);
  EXPECT_EQ(ts_testing::ReadBytes(Path()), "");
  EXPECT_TRUE(log.Contains("failed, the file is left empty!"));
  EXPECT_FALSE(log.Contains("secret-token"));
}

}  // namespace
