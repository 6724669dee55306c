// Sync requests: what reaches the synchroniser, synclib.dat, CallSync over
// damaged files, and the shared-sync switch.
#include <chrono>
#include <thread>

#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"
#include "testing/file_bytes.h"

namespace servant_test {
namespace {

class SyncOpsTest : public ServantTest {
 protected:
  // A signed-in user with a term library and a sentence library in memory.
  void SignInWithLibraries() {
    ASSERT_EQ(SignIn("u1"), 0);
    term_ = AddLibrary("terms", 1);
    sent_ = AddLibrary("sentences", 2);
  }
  int AddLibrary(const std::string& name, int type) {
    LibraryRecord record;
    record.LibraryName = name;
    record.LibraryType = type;
    record.SrcLangID = 1;
    record.TarLangID = 2;
    record.OwnerID = record.CreatorID = "u1";
    EXPECT_EQ(CModelLibrary::Instance()->AddLibrary(record, false, false), 1);
    // Known to the platform, so that a sync asks it for updates.
    EXPECT_EQ(CModelLibrary::Instance()->UpdateLibraryID(record.LocalID, "p-" + name), 1);
    return record.LocalID;
  }
  // Whether the synchroniser took a manual request for the library: taking
  // one stamps the library's last sync time.
  static bool Queued(int lib_id) { return CModelLibrary::Instance()->GetLastSyncTime(lib_id) > 0; }
  std::string SyncLib() const { return ts_testing::ReadBytes(work_.Sub("synclib.dat")); }

  int term_ = 0;
  int sent_ = 0;
};

TEST_F(SyncOpsTest, SyncRemembersTheIdsInAscendingOrder) {
  EXPECT_EQ(servant().Sync(7, 1, current_), 1);
  EXPECT_EQ(SyncLib(), "7");
  EXPECT_EQ(servant().Sync(3, 1, current_), 1);
  EXPECT_EQ(servant().Sync(7, 2, current_), 1);
  EXPECT_EQ(SyncLib(), "3,7");
}

TEST_F(SyncOpsTest, RequestsReachTheRunningSynchroniser) {
  SignInWithLibraries();
  EXPECT_EQ(servant().DoSync(term_, 1, current_), 1);
  EXPECT_TRUE(Queued(term_));
  EXPECT_FALSE(Queued(sent_));
  EXPECT_EQ(servant().Sync(sent_, 2, current_), 1);
  EXPECT_TRUE(Queued(sent_));
  // The synchroniser then asks the platform for the library's updates.
  EXPECT_TRUE(fake_.WaitForRequests(1, std::chrono::seconds(10)));
  for (int i = 0; i < 100 && fake_.Requests("Entry", "sync_entry_update").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fake_.Requests("Entry", "sync_entry_update").empty());
}

TEST_F(SyncOpsTest, WithoutEnvironmentRequestsAreDroppedButAnswered) {
  SignInWithLibraries();
  ASSERT_EQ(servant().Logout("u1", current_), 0);
  CModelLibrary::Instance()->SetLastSyncTime(term_, 0);
  EXPECT_EQ(servant().DoSync(term_, 1, current_), 1);
  EXPECT_EQ(servant().CallSync(current_), 1);
  EXPECT_FALSE(Queued(term_));
}

TEST_F(SyncOpsTest, CallSyncPostsTheKnownLibrariesOfSyncLib) {
  SignInWithLibraries();
  // A deleted library, words after the first, pieces that are no ids.
  const std::string text = std::to_string(term_) + ",999,x,99999999999999,-3," +
                           std::to_string(sent_) + "abc\t" + "12,13";
  ASSERT_TRUE(ts_testing::WriteBytes(work_.Sub("synclib.dat"), text));
  EXPECT_EQ(servant().CallSync(current_), 1);
  EXPECT_TRUE(Queued(term_));
  EXPECT_TRUE(Queued(sent_));
}

// Damaged or odd files: CallSync answers 1 and posts nothing.
class DamagedSyncLibTest : public SyncOpsTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(DamagedSyncLibTest, PostsNothing) {
  SignInWithLibraries();
  ASSERT_TRUE(ts_testing::WriteBytes(work_.Sub("synclib.dat"), GetParam()));
  EXPECT_EQ(servant().CallSync(current_), 1);
  EXPECT_FALSE(Queued(term_));
  EXPECT_FALSE(Queued(sent_));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSyncLibTest,
                         ::testing::Values(std::string(), std::string(" \r\n"),
                                           std::string("\x01\xff\x00\x02", 4),
                                           std::string(",,,"), std::string("0,0"),
                                           // Longer than any real file: not read at all.
                                           std::string(3 << 20, '1')));

TEST_F(SyncOpsTest, MissingSyncLibPostsNothing) {
  SignInWithLibraries();
  EXPECT_EQ(servant().CallSync(current_), 1);
  EXPECT_FALSE(Queued(term_));
}

TEST_F(SyncOpsTest, PendingSyncsPostTheSelectedLibraries) {
  SignInWithLibraries();
  CModelLibrary::Instance()->SetSelectedLibIDs(std::to_string(term_) + ",999");
  servant().PostPendingSyncs();
  EXPECT_TRUE(Queued(term_));
  EXPECT_FALSE(Queued(sent_));
}

TEST_F(SyncOpsTest, SharedSyncIsSwitchedOn) {
  CModelSysSetting::Instance()->SetSharedSync(false);
  servant().SetSharedSync(current_);
  EXPECT_TRUE(CModelSysSetting::Instance()->GetSharedSync());
}

// With timed syncs off no library is synced on time, but a manual request
// that came too soon after the last one still runs once its interval has
// passed.
TEST_F(SyncOpsTest, WithTimedSyncOffADeferredManualRequestStillRuns) {
  settings_.timing_sync_on = 0;
  settings_.manual_sync_interval = 1;
  SignInWithLibraries();
  ASSERT_EQ(servant().DoSync(term_, 1, current_), 1);
  ASSERT_EQ(servant().DoSync(term_, 1, current_), 1);  // deferred
  auto updates = [this](const std::string& library) {
    int n = 0;
    for (const auto& r : fake_.Requests("Entry", "sync_entry_update"))
      n += r.Field("entry_lib_id") == library;
    return n;
  };
  // The timing thread starts its work 5 seconds after the environment.
  for (int i = 0; i < 300 && updates("p-terms") < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(updates("p-terms"), 2);
  EXPECT_EQ(updates("p-sentences"), 0);
}

TEST_F(SyncOpsTest, SyncOperationsRefuseWhileUnusable) {
  servant().Init();
  ASSERT_FALSE(servant().IsUsable());
  EXPECT_EQ(servant().Sync(3, 1, current_), tessarin::kAgentNotUsable);
  EXPECT_EQ(servant().DoSync(3, 1, current_), tessarin::kAgentNotUsable);
  EXPECT_EQ(servant().CallSync(current_), tessarin::kAgentNotUsable);
  EXPECT_EQ(SyncLib(), "");
}

}  // namespace
}  // namespace servant_test
