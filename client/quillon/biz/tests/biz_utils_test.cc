// Files in use as other processes hold them, and the small runners.
#include "client/quillon/biz/biz_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "client/quillon/biz/code_block.h"
#include "client/quillon/biz/form_good_flag.h"
#include "testing/file_bytes.h"
#include "testing/forked_child.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

enum class Holder { kNone, kChildReads, kChildWrites, kLockFile, kMissing, kFolder };

struct InUseCase {
  const char* name;
  Holder holder;
  bool in_use;
};

class IsFileInUsedTest : public testing::TestWithParam<InUseCase> {};

TEST_P(IsFileInUsedTest, AsAnotherProgramHoldsIt) {
  const InUseCase& c = GetParam();
  ts_testing::TempDir dir;
  const std::string file = dir.Sub("报告 1.docx");
  if (c.holder == Holder::kFolder) {
    std::filesystem::create_directory(file);
  } else if (c.holder != Holder::kMissing) {
    ASSERT_TRUE(ts_testing::WriteBytes(file, "draft"));
  }
  if (c.holder == Holder::kLockFile) {
    ASSERT_TRUE(ts_testing::WriteBytes(dir.Sub(".~lock.报告 1.docx#"), "lock"));
  }
  ts_testing::ForkedChild child;
  if (c.holder == Holder::kChildReads || c.holder == Holder::kChildWrites) {
    const int flags = c.holder == Holder::kChildReads ? O_RDONLY : O_WRONLY;
    ASSERT_TRUE(child.Start([&] { return ::open(file.c_str(), flags) >= 0 ? 0 : 1; }));
    ASSERT_EQ(child.result(), 0);
  }
  EXPECT_EQ(TBizUtils::IsFileInUsed(file), c.in_use);
  child.Finish();
  // Once the holder is gone (the lock file stays), the file is free again.
  if (c.holder == Holder::kChildReads || c.holder == Holder::kChildWrites) {
    EXPECT_FALSE(TBizUtils::IsFileInUsed(file));
  }
  // The test itself left the file as it was.
  if (c.holder != Holder::kMissing && c.holder != Holder::kFolder) {
    EXPECT_EQ(ts_testing::ReadBytes(file), "draft");
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, IsFileInUsedTest,
                         testing::Values(InUseCase{"closed", Holder::kNone, false},
                                         InUseCase{"child_reads", Holder::kChildReads, true},
                                         InUseCase{"child_writes", Holder::kChildWrites, true},
                                         InUseCase{"lock_file", Holder::kLockFile, true},
                                         InUseCase{"missing", Holder::kMissing, false},
                                         InUseCase{"folder", Holder::kFolder, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsDirHasFileInUsedTest, NamesEachFileInUseAfterALineBreak) {
  ts_testing::TempDir ods, wtds;
  for (const char* name : {"b.docx", "a.txt", "c.txt"})
    ASSERT_TRUE(ts_testing::WriteBytes(ods.Sub(name), "x"));
  ASSERT_TRUE(ts_testing::WriteBytes(ods.Sub(".~lock.c.txt#"), "lock"));
  ASSERT_TRUE(ts_testing::WriteBytes(wtds.Sub("待译稿.docx"), "x"));
  std::filesystem::create_directory(wtds.Sub("sub"));
  ASSERT_TRUE(ts_testing::WriteBytes(wtds.Sub("sub/deeper.docx"), "x"));

  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([&] {
    const bool held = ::open(ods.Sub("b.docx").c_str(), O_RDWR) >= 0 &&
                      ::open(wtds.Sub("待译稿.docx").c_str(), O_RDONLY) >= 0 &&
                      ::open(wtds.Sub("sub/deeper.docx").c_str(), O_RDONLY) >= 0;
    return held ? 0 : 1;
  }));
  ASSERT_EQ(child.result(), 0);
  std::string names = "before";
  EXPECT_TRUE(TBizUtils::IsDirHasFileInUsed({ods.path(), ods.Sub("missing"), wtds.path()}, names));
  EXPECT_EQ(names, "before\r\nb.docx\r\nc.txt\r\n待译稿.docx");
  child.Finish();

  std::string none;
  EXPECT_TRUE(TBizUtils::IsDirHasFileInUsed({ods.path()}, none));  // the lock file stays
  EXPECT_EQ(none, "\r\nc.txt");
  none.clear();
  EXPECT_FALSE(TBizUtils::IsDirHasFileInUsed({wtds.path(), ods.Sub("missing")}, none));
  EXPECT_EQ(none, "");
}

TEST(CodeBlockTest, RunsUnderItsFlagAndGivesTheResult) {
  int runs = 0;
  TCodeBlock::Proc([&] { ++runs; });
  TCodeBlock::IfThenProc(false, [&] { ++runs; });
  TCodeBlock::IfThenProc(true, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(TCodeBlock::Proc([] { return true; }));
  EXPECT_FALSE(TCodeBlock::IfThenProc(false, [&] { return ++runs > 0; }));
  EXPECT_TRUE(TCodeBlock::IfThenProc(true, [&] { return ++runs > 0; }));
  EXPECT_EQ(runs, 3);

  std::string joined;
  TForEachUtils::ForEach({"a", "b", "c"}, [&](const std::string& s) { joined += s; });
  EXPECT_EQ(joined, "abc");
}

TEST(FormGoodFlagTest, MarkedOnceTheFormGoes) {
  IFormGoodFlag flag = TFormGoodFlag::Create();
  IFormGoodFlag held_by_a_job = flag;
  EXPECT_FALSE(held_by_a_job->IsFormDestroyed());
  flag->FormDestroyed();
  flag.reset();
  EXPECT_TRUE(held_by_a_job->IsFormDestroyed());
}

}  // namespace
}  // namespace quillon
