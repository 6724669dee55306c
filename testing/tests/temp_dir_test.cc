#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TempDir, MakesAFolderAndRemovesItWithItsContents) {
  std::string path;
  {
    ts_testing::TempDir dir;
    path = dir.path();
    ASSERT_TRUE(fs::is_directory(path));
    EXPECT_EQ(dir.Sub("a"), path + "/a");
    fs::create_directories(dir.Sub("a/b"));
    std::ofstream(dir.Sub("a/b/c")) << "x";
  }
  EXPECT_FALSE(fs::exists(path));
}

// A folder that cannot be made is an error, never an empty path whose
// files would land in the root.
TEST(TempDir, ThrowsWhenTheFolderCannotBeMade) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ts_testing::TempDir base;
  ASSERT_EQ(::setenv("TMPDIR", base.Sub("missing").c_str(), 1), 0);
  EXPECT_THROW(ts_testing::TempDir(), std::runtime_error);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

}  // namespace
