// The demo platform of scripts/run (demo/platform) as the agent sees it:
// the demo account signs in, its library lists bring the term and the
// sentence library, and syncing each brings its own three entries.
#include <chrono>
#include <thread>

#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"

namespace servant_test {
namespace {

class DemoPlatformTest : public ServantTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ts_testing::LoadScriptFolder(TS_DEMO_PLATFORM, &fake_, &error)) << error;
  }
};

TEST_F(DemoPlatformTest, DemoAccountSyncsItsTwoLibraries) {
  std::string user, text;
  ASSERT_EQ(servant().Login("demo", "demo-password", user, text, current_), 0);
  EXPECT_EQ(user, "demo-user");
  CModelLibrary* library = CModelLibrary::Instance();
  ASSERT_GE(library->UpdateAllLibraryList(), 0);
  std::vector<LibraryRecord> libraries;
  ASSERT_EQ(library->GetAllLibrary(libraries), 2);
  for (const LibraryRecord& lib : libraries) {
    SCOPED_TRACE(lib.LibraryName);
    EXPECT_EQ(lib.LibraryClass, tessarin::LibraryClassBit::kOwn);
    ASSERT_EQ(servant().DoSync(lib.LocalID, lib.LibraryType, current_), 1);
    // Count is that of the platform's list until the sync has written
    // the entries.
    for (int i = 0; i < 200 && library->GetCorpusCount(lib.LocalID) < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(library->GetCorpusCount(lib.LocalID), 3);
  }
}

}  // namespace
}  // namespace servant_test
