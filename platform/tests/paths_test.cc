/*
 * Checks how the executable's path splits into folder and name, and what characters the version
 * text may hold. The override set through SetExecutablePathForTesting outlives a single call, so
 * the tests depend on shared state. For that reason the first test clears it before reading, and
 * the override fixture clears it after each case.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PathsTest, RealExecutableIsThisTest) {
  ts_platform::SetExecutablePathForTesting("");
  EXPECT_EQ(ts_platform::ExecutableName(), "platform_paths_test");
  const std::string dir = ts_platform::ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir[0], '/');
  // With no slash at the end of the folder, joining it to the name with one slash must give back
  // the full path.
  EXPECT_NE(dir.back(), '/');
  EXPECT_EQ(ts_platform::ExecutablePath(), dir + "/platform_paths_test");
}

struct OverrideCase {
  const char* path;
  const char* dir;
  const char* name;
};

class PathsOverrideTest : public ::testing::TestWithParam<OverrideCase> {
 protected:
  void TearDown() override { ts_platform::SetExecutablePathForTesting(""); }
};

TEST_P(PathsOverrideTest, SplitsAtLastSlash) {
  ts_platform::SetExecutablePathForTesting(GetParam().path);
  EXPECT_EQ(ts_platform::ExecutableDir(), GetParam().dir);
  EXPECT_EQ(ts_platform::ExecutableName(), GetParam().name);
}

// A path without a slash has an empty folder and is all name.
INSTANTIATE_TEST_SUITE_P(Cases, PathsOverrideTest,
                         ::testing::Values(OverrideCase{"/opt/app/Tessarin", "/opt/app", "Tessarin"},
                                           OverrideCase{"/tmp/文件夹/程序", "/tmp/文件夹", "程序"},
                                           OverrideCase{"Tessarin", "", "Tessarin"}));

TEST(PathsTest, VersionIsDottedNumbers) {
  const char* v = ts_platform::ProgramVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_GT(std::strlen(v), 0u);
  // strspn counts the leading characters that are digits or dots, so "1.2" gives 3 of 3 and
  // passes, while "1.2b" gives 3 of 4 and fails.
  EXPECT_EQ(std::strspn(v, "0123456789."), std::strlen(v));
}

}  // namespace
