/*
 * Checks splitting text into lines, writing with CRLF, replacing files and the size limit on
 * reading. Written text is compared as raw bytes as well as through the reader, so a mistake that
 * writer and reader share would still show. Each file test has its own TempDir, which makes
 * counting the entries in it meaningful.
 */
#include "platform/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using ts_platform::SplitTextLines;

struct SplitCase {
  const char* text;
  std::vector<std::string> lines;
};

class SplitTextLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextLinesTest, AcceptsEveryLineEnd) {
  EXPECT_EQ(SplitTextLines(GetParam().text), GetParam().lines);
}

// "\r\n" is one line end but "\n\r" is two, so "a\n\rb" has an empty line in the middle. A line
// end at the close of the text adds no further line, while "\n" alone is one empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextLinesTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"a\nb", {"a", "b"}}, SplitCase{"a\rb\r", {"a", "b"}},
                      SplitCase{"a\r\n\r\nb", {"a", "", "b"}}, SplitCase{"\n", {""}},
                      SplitCase{"a\n\rb", {"a", "", "b"}}));

TEST(TextFileTest, WritesCrLfAndReadsItBack) {
  ts_testing::TempDir dir;
  const std::string path = dir.Sub("f.txt");
  ASSERT_TRUE(ts_platform::WriteTextFile(path, "one\ntwo\nthree", 0600));
  // The last line had no line end and must not gain one.
  EXPECT_EQ(ts_testing::ReadBytes(path), "one\r\ntwo\r\nthree");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> lines;
  ASSERT_TRUE(ts_platform::ReadTextLines(path, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(TextFileTest, FailedWriteLeavesOldFileAndNoTemporary) {
  ts_testing::TempDir dir;
  EXPECT_FALSE(ts_platform::WriteTextFile(dir.Sub("missing/f.txt"), "x"));
  // A folder in the way of the rename: the old content stays.
  const std::string path = dir.Sub("d");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  // A file cannot be renamed over a folder, so the write fails at its last step, when a temporary
  // file may already exist.
  EXPECT_FALSE(ts_platform::WriteTextFile(path, "x"));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // The one entry is the folder "d"; a temporary left by either failed write would make it two.
  EXPECT_EQ(entries, 1);
}

TEST(TextFileTest, ReadRefusesMissingAndOversizedFiles) {
  ts_testing::TempDir dir;
  std::string bytes;
  EXPECT_FALSE(ts_platform::ReadFileBytes(dir.Sub("none"), &bytes));
  ASSERT_TRUE(ts_platform::WriteTextFile(dir.Sub("big"), std::string(100, 'x')));
  // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
  EXPECT_FALSE(ts_platform::ReadFileBytes(dir.Sub("big"), &bytes, 99));
  EXPECT_TRUE(ts_platform::ReadFileBytes(dir.Sub("big"), &bytes, 100));
  EXPECT_EQ(bytes.size(), 100u);
}

}  // namespace
