// Edits made while a sync waits for the platform: the platform's answer
// applies only to the state it answers, and the edit reaches the platform
// with the next sync. The platform is the fake's entry store; the sync runs
// on a thread of its own, as on the synchroniser, while the test edits
// through the entry model's pooled connections, as the servant does.
#include <gtest/gtest.h>

#include <thread>

#include "testing/sync_fixture.h"
#include "testing/fake_entry_store.h"

namespace sync_test {
namespace {

using ts_testing::FakeEntryStore;

enum class Held { kCommit, kUpdate };
enum class Edit { kUpdate, kRemove };

struct RaceCase {
  const char* name;
  bool sentence;
  bool synced_first;  // the entry is on the platform before the raced sync
  Held held;
  Edit edit;
};

class EditRaceTest : public SyncFixture, public ::testing::WithParamInterface<RaceCase> {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    lib_s_ = AddLibrary("S", 2, 32, "P-S");
  }

  const RaceCase& Case() const { return GetParam(); }
  int Lib() const { return Case().sentence ? lib_s_ : lib_a_; }
  std::string LibraryID() const { return Case().sentence ? "P-S" : "P-A"; }
  tessarin::CorpusKind Kind() const {
    return Case().sentence ? tessarin::CorpusKind::kSent : tessarin::CorpusKind::kTerm;
  }

  bool SyncLib() {
    tessarin::CCorpusConnGuard conn(Kind());
    return sync_.DoSync(corpus_, Lib(), Case().sentence ? 2 : 1, conn.get(), true);
  }

  int Add(const std::string& source, const std::string& target) {
    CorpusRecord r;
    r.LibraryLocalID = Lib();
    r.Source = source;
    r.Target = target;
    r.CreatorID = r.LastModifyUserID = "u1";
    EXPECT_EQ(Case().sentence ? corpus_.AddSentCorpus(r) : corpus_.AddTermCorpus(r), 1);
    return r.LocalID;
  }
  void Change(int local_id, const std::string& source, const std::string& target) {
    CorpusRecord r;
    r.LocalID = local_id;
    r.LibraryLocalID = Lib();
    r.Source = source;
    r.Target = target;
    r.LastModifyUserID = "u1";
    ASSERT_EQ(Case().sentence ? corpus_.ModifySentCorpus(r) : corpus_.ModifyTermCorpus(r), 1);
  }
  void Remove(int local_id) {
    ASSERT_EQ(Case().sentence ? corpus_.RemoveSentCorpus(Lib(), local_id)
                              : corpus_.RemoveTermCorpus(Lib(), local_id),
              1);
  }

  // Runs a sync on its own thread until the platform holds its `held`
  // reply, then makes the test's edit and lets the reply go.
  void SyncWhileEditing(const std::function<void()>& edit) {
    const bool commit = Case().held == Held::kCommit;
    const char* act = commit ? "sync_entry_commit" : "sync_entry_update";
    fake_.HoldReplies("Entry", act, "race", 1);
    bool synced = false;
    std::thread sync([&] { synced = SyncLib(); });
    const bool held = fake_.WaitHeld("race", 1, std::chrono::seconds(20));
    if (held) edit();
    fake_.Release("race");
    sync.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(synced);
  }

  int lib_s_ = 0;
};

// After the raced sync and one more, the platform and the local row agree
// on the edit, once, and the library's count is that of its live entries.
TEST_P(EditRaceTest, TheEditReachesThePlatform) {
  const RaceCase& c = Case();
  FakeEntryStore& platform = fake_.ServeEntries();
  const int id = Add("first text", "erster Text");
  if (c.synced_first) {
    ASSERT_TRUE(SyncLib());
    Change(id, "second text", "zweiter Text");
  }
  if (c.held == Held::kUpdate) {
    ASSERT_TRUE(SyncLib());
    const auto live = platform.Live(LibraryID());
    ASSERT_EQ(live.size(), 1u);
    ASSERT_TRUE(platform.Change(live[0].id, "other client", "anderer Client"));
  }
  SyncWhileEditing([&] {
    if (c.edit == Edit::kUpdate)
      Change(id, "edited text", "bearbeiteter Text");
    else
      Remove(id);
  });
  ASSERT_TRUE(SyncLib());

  const auto live = platform.Live(LibraryID());
  const auto rows = Rows(Kind());
  if (c.edit == Edit::kRemove) {
    EXPECT_TRUE(live.empty());
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(library_->GetLibraryCount(Lib()), 0);
    return;
  }
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].source, "edited text");
  EXPECT_EQ(live[0].target, "bearbeiteter Text");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LocalID, id);
  EXPECT_EQ(rows[0].ServerID, live[0].id);
  EXPECT_EQ(rows[0].Version, live[0].version);
  EXPECT_EQ(rows[0].Source, "edited text");
  EXPECT_EQ(rows[0].SyncStatus, 2);
  EXPECT_EQ(rows[0].Status, 0);
  EXPECT_EQ(library_->GetLibraryCount(Lib()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditRaceTest,
    ::testing::Values(
        RaceCase{"UpdateTermDuringItsChange", false, true, Held::kCommit, Edit::kUpdate},
        RaceCase{"RemoveTermDuringItsChange", false, true, Held::kCommit, Edit::kRemove},
        RaceCase{"UpdateTermDuringItsInsert", false, false, Held::kCommit, Edit::kUpdate},
        RaceCase{"RemoveTermDuringItsInsert", false, false, Held::kCommit, Edit::kRemove},
        RaceCase{"RemoveSentDuringItsChange", true, true, Held::kCommit, Edit::kRemove},
        RaceCase{"UpdateTermDuringItsDownload", false, false, Held::kUpdate, Edit::kUpdate}),
    [](const auto& info) { return std::string(info.param.name); });

// The platform stores a commit whose answer never arrives (the call times
// out here; a killed agent is the same): the next sync finds the entries
// the commit created and gives each its platform id under the local id
// that its add answered, once.
using LostAnswerTest = SyncFixture;

TEST_F(LostAnswerTest, EntriesWhoseCommitAnswerWasLostKeepTheirIds) {
  FakeEntryStore& platform = fake_.ServeEntries();
  CModelSysSetting::Instance()->SetSyncReqTimeout(1);
  std::vector<int> ids;
  for (int i = 0; i < 20; ++i) {
    CorpusRecord r = Local("lost " + std::to_string(i), "verloren " + std::to_string(i));
    ASSERT_EQ(corpus_.AddTermCorpus(r), 1);
    ids.push_back(r.LocalID);
  }
  fake_.HoldReplies("Entry", "sync_entry_commit", "lost", 1);
  EXPECT_FALSE(Sync());
  fake_.Release("lost");
  ASSERT_EQ(platform.Live("P-A").size(), 20u);
  ASSERT_TRUE(Sync());

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 20u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].LocalID, ids[i]);
    EXPECT_EQ(rows[i].Source, "lost " + std::to_string(i));
    EXPECT_EQ(rows[i].ServerID, platform.Live("P-A")[i].id);
    EXPECT_EQ(rows[i].SyncStatus, 2);
  }
  EXPECT_EQ(platform.Entries("P-A").size(), 20u);
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 20);
}

}  // namespace
}  // namespace sync_test
