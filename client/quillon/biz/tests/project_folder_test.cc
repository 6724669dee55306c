// Moving a project's folder: whenever the paths differ, never over
// anything.
#include "client/quillon/biz/project_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFolderTest, TheFolderMovesWheneverThePathsDifferAndNeverOverAnything) {
  enum Target { kNone, kEmptyFolder, kFullFolder, kFile };
  struct Case {
    const char* from;
    const char* to;
    Target target;
    TFolderMove result;
  };
  const Case cases[] = {
      {"Alpha", "Beta", kNone, TFolderMove::kMoved},
      {"Alpha", "alpha", kNone, TFolderMove::kMoved},  // the case alone
      {"Alpha", "Alpha", kNone, TFolderMove::kNothingToMove},
      {"Missing", "Beta", kNone, TFolderMove::kNothingToMove},
      {"Alpha", "Beta", kEmptyFolder, TFolderMove::kTargetExists},
      {"Alpha", "Beta", kFullFolder, TFolderMove::kTargetExists},
      {"Alpha", "Beta", kFile, TFolderMove::kTargetExists},
      {"Alpha", "no/such/Beta", kNone, TFolderMove::kFailed},
  };
  for (const Case& c : cases) {
    ts_testing::TempDir dir;
    fs::create_directories(dir.Sub("Alpha"));
    ts_testing::WriteBytes(dir.Sub("Alpha/draft.txt"), "draft");
    const std::string to = dir.Sub(c.to);
    if (c.target == kEmptyFolder || c.target == kFullFolder) fs::create_directories(to);
    if (c.target == kFullFolder) ts_testing::WriteBytes(to + "/theirs.txt", "theirs");
    if (c.target == kFile) ts_testing::WriteBytes(to, "a file");

    std::string error;
    EXPECT_EQ(MoveFolder(dir.Sub(c.from), to, &error), c.result) << c.from << " -> " << c.to;
    const bool moved = c.result == TFolderMove::kMoved;
    EXPECT_EQ(ts_testing::ReadBytes((moved ? to : dir.Sub("Alpha")) + "/draft.txt"), "draft")
        << c.to;
    if (moved) {
      EXPECT_FALSE(fs::exists(dir.Sub("Alpha"))) << c.to;
    } else if (c.target == kFullFolder) {
      EXPECT_EQ(ts_testing::ReadBytes(to + "/theirs.txt"), "theirs");
    } else if (c.target == kEmptyFolder) {
      EXPECT_TRUE(fs::is_directory(to));
    } else if (c.target == kFile) {
      EXPECT_EQ(ts_testing::ReadBytes(to), "a file");
    }
    EXPECT_EQ(error.empty(), c.result != TFolderMove::kFailed) << error;
  }
  std::string error;
  EXPECT_EQ(MoveFolder("", "/tmp/x", &error), TFolderMove::kNothingToMove);
  EXPECT_EQ(MoveFolder("/tmp", "", &error), TFolderMove::kNothingToMove);
}

}  // namespace
}  // namespace quillon
