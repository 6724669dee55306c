#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace {

using ts_platform::FileReplacer;
using ts_platform::ReplaceFile;
using ts_platform::ReplaceFileWithCopy;
using ts_platform::ReplaceStatus;
using ts_testing::ReadBytes;
using ts_testing::WriteBytes;

// Keeps the permission, setuid, setgid and sticky bits and drops the file type. A failed stat
// gives 0, which matches none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sorted because directory order is unspecified; comparing with {"f"} shows both that the target
// exists and that nothing else does.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DurableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs without its temporary folder.
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.Sub("f");
  }
  ts_testing::TempDir dir_;
  std::string path_;
};

TEST_F(DurableFileTest, ReplacesWithExactModeWhateverTheUmask) {
  ASSERT_TRUE(WriteBytes(path_, "old"));
  // This mask would cut a 0644 passed to open down to 0600, so finding 0644 proves that the mode
  // is set apart from creation.
  const mode_t old_mask = ::umask(0077);
  EXPECT_EQ(ReplaceFile(path_, "new bytes", 0644, nullptr), ReplaceStatus::kDone);
  ::umask(old_mask);
  EXPECT_EQ(ReadBytes(path_), "new bytes");
  EXPECT_EQ(ModeOf(path_), 0644u);
  // Empty content is a valid replacement, and the mode follows the argument, not the 0644 of the
  // file replaced.
  EXPECT_EQ(ReplaceFile(path_, "", 0600, nullptr), ReplaceStatus::kDone);
  EXPECT_EQ(ReadBytes(path_), "");
  EXPECT_EQ(ModeOf(path_), 0600u);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"f"});
}

TEST_F(DurableFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  std::string error;
  // Without the parent folder the temporary cannot be made, so the error names it and not the
  // target.
  EXPECT_EQ(ReplaceFile(dir_.Sub("missing/f"), "x", 0644, &error), ReplaceStatus::kFailed);
  EXPECT_NE(error.find("missing/f.tmp"), std::string::npos) << error;
  // A folder with content in the way of the rename.
  ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
  ASSERT_TRUE(WriteBytes(path_ + "/inside", "kept"));
  error.clear();
  // Here the temporary can be written and only the rename fails, so the listing below shows that
  // it is cleaned up.
  EXPECT_EQ(ReplaceFile(path_, "x", 0644, &error), ReplaceStatus::kFailed);
  EXPECT_NE(error.find("rename"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path_ + "/inside"), "kept");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"f"});
}

TEST_F(DurableFileTest, RefusesASymlinkInPlaceOfTheTemporary) {
  const std::string victim = dir_.Sub("victim");
  ASSERT_TRUE(WriteBytes(victim, "victim"));
  ASSERT_TRUE(WriteBytes(path_, "old"));
  // Opening the temporary through this link would truncate or overwrite the victim.
  ASSERT_EQ(::symlink(victim.c_str(), (path_ + ".tmp").c_str()), 0);
  EXPECT_EQ(ReplaceFile(path_, "new", 0644, nullptr), ReplaceStatus::kFailed);
  EXPECT_EQ(ReadBytes(victim), "victim");
  EXPECT_EQ(ReadBytes(path_), "old");
}

TEST_F(DurableFileTest, ReusesATemporaryLeftByACrashedWriter) {
  // Longer than the new content on purpose: without truncation, 9995 old bytes would follow
  // "short". The wide mode must not survive either.
  ASSERT_TRUE(WriteBytes(path_ + ".tmp", std::string(10000, 'z')));
  ASSERT_EQ(::chmod((path_ + ".tmp").c_str(), 0666), 0);
  EXPECT_EQ(ReplaceFile(path_, "short", 0600, nullptr), ReplaceStatus::kDone);
  EXPECT_EQ(ReadBytes(path_), "short");
  EXPECT_EQ(ModeOf(path_), 0600u);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"f"});
}

TEST_F(DurableFileTest, KeptLeftoverIsTheSameFileOverwritten) {
  ASSERT_TRUE(WriteBytes(path_ + ".tmp", std::string(10000, 'z')));
  struct stat before;
  ASSERT_EQ(::stat((path_ + ".tmp").c_str(), &before), 0);
  FileReplacer out;
  ASSERT_TRUE(out.Begin(path_, 0600, nullptr, FileReplacer::Leftover::kKeep));
  ASSERT_TRUE(out.Write("short", nullptr));
  ASSERT_EQ(::ftruncate(out.fd(), 5), 0);
  EXPECT_EQ(out.Commit(nullptr), ReplaceStatus::kDone);
  struct stat after;
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(path_), "short");
  EXPECT_EQ(ModeOf(path_), 0600u);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"f"});
}

TEST_F(DurableFileTest, AbandonedReplacementKeepsTheOldFile) {
  ASSERT_TRUE(WriteBytes(path_, "old"));
  {
    FileReplacer out;
    ASSERT_TRUE(out.Begin(path_, 0644, nullptr));
    ASSERT_TRUE(out.Write("half of the new", nullptr));
    // Sync does not replace anything; leaving the scope without Commit must drop the temporary.
    ASSERT_TRUE(out.Sync(nullptr));
  }
  EXPECT_EQ(ReadBytes(path_), "old");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"f"});
  // A replacer that was never begun refuses both calls.
  FileReplacer unused;
  EXPECT_EQ(unused.Commit(nullptr), ReplaceStatus::kFailed);
  EXPECT_FALSE(unused.Write("x", nullptr));
}

TEST_F(DurableFileTest, DirectWritesThroughTheDescriptorCount) {
  FileReplacer out;
  ASSERT_TRUE(out.Begin(path_, 0644, nullptr));
  ASSERT_TRUE(out.Write("START body", nullptr));
  ASSERT_TRUE(out.Sync(nullptr));
  // Overwrites the five bytes of "START" in place, and " body" after them stays.
  ASSERT_EQ(::pwrite(out.fd(), "DONE!", 5, 0), 5);
  EXPECT_EQ(out.Commit(nullptr), ReplaceStatus::kDone);
  EXPECT_EQ(out.fd(), -1);
  EXPECT_EQ(ReadBytes(path_), "DONE! body");
}

TEST_F(DurableFileTest, CopyKeepsBytesAndMode) {
  const std::string from = dir_.Sub("template");
  std::string bytes;
  // The cast keeps the value modulo 256, and as 7 is odd, each run of 256 bytes holds every byte
  // value once, zero included; i = 37 gives 259, stored as 3.
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(WriteBytes(from, bytes));
  // The copy must take its mode from the source, not from the old target.
  ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
  ASSERT_TRUE(WriteBytes(path_, "old"));
  EXPECT_EQ(ReplaceFileWithCopy(path_, from, nullptr), ReplaceStatus::kDone);
  EXPECT_EQ(ReadBytes(path_), bytes);
  EXPECT_EQ(ModeOf(path_), 0640u);
  std::string error;
  EXPECT_EQ(ReplaceFileWithCopy(path_, dir_.Sub("none"), &error), ReplaceStatus::kFailed);
  EXPECT_NE(error.find("none"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path_), bytes);
}

// Writers of one path in several threads: each replacement is whole, and a
// reader never sees a mix or a missing file.
TEST_F(DurableFileTest, ConcurrentWritersTakeTurns) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 25;
  constexpr size_t kSize = 64 * 1024;
  // Full size and one letter from the start, so the reader's check also holds before the first
  // replacement.
  ASSERT_TRUE(WriteBytes(path_, std::string(kSize, 'a')));
  std::atomic<bool> failed{false};
  std::atomic<int> running{kWriters};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        // Writer 0 uses 'b', writer 3 uses 'e'; a whole file therefore repeats a single letter.
        const std::string bytes(kSize, static_cast<char>('b' + w));
        if (ReplaceFile(path_, bytes, 0644, nullptr) != ReplaceStatus::kDone) failed = true;
      }
      --running;
    });
  }
  int reads = 0;
  std::string bad;
  // Reads while writers are at work, ending when they finish, when a torn file turns up or at the
  // cap.
  for (int i = 0; i < 100000 && running > 0 && bad.empty(); ++i, ++reads) {
    const std::string now = ReadBytes(path_);
    if (now.size() != kSize || now.find_first_not_of(now[0]) != std::string::npos) bad = now;
  }
  // The threads use locals by reference and must end before the results are checked.
  for (auto& t : writers) t.join();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(bad.empty()) << "a torn file of " << bad.size() << " bytes";
  // Without a single read the check for torn files would have shown nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"f"});
}

}  // namespace
