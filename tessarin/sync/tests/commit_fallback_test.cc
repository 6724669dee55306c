// A commit reply that does not unzip: the batch goes once more through the
// platform's single-entry calls, and nothing is ever created twice.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using ts_testing::ScriptedReply;

const char kAccepted[] = R"({"result":true,"errno":0,"msg":"ok"})";
const char kRefused[] = R"({"result":false,"errno":6001,"msg":"refused"})";

class FallbackTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    fake_.SetReply("Entry", "sync_entry_update", ScriptedReply::ZippedBsonFromJson(PageJson({})));
  }
  void BreakTheNextCommitReply() {
    fake_.QueueReply("Entry", "sync_entry_commit", ScriptedReply::Text("<html>busy</html>"));
  }
  size_t Count(const char* act) const { return fake_.Requests("Entry", act).size(); }
};

// 3000 changes whose reply is no zlib stream: each goes out once by itself;
// the created entries take the ids the platform gave, the removed ones go,
// and the next sync has nothing to send.
TEST_F(FallbackTest, ThreeThousandChangesGoOneByOneAndNeverTwice) {
  std::vector<int> added, changed, removed;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    added.push_back(Put(Local("new " + n, "neu " + n)));
    changed.push_back(Put(Local("changed " + n, "geändert " + n, "m" + n, 1, 2)));
    removed.push_back(Put(Local("removed " + n, "entfernt " + n, "r" + n, 1, 16)));
  }
  BreakTheNextCommitReply();
  for (int i = 0; i < 1000; ++i)
    fake_.QueueReply("Entry", "entry_create",
                     ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"ok","data":{"_id":"n)" +
                                         std::to_string(i) + R"(","version":")" +
                                         std::to_string(500 + i) + R"("}})"));
  fake_.SetReply("Entry", "entry_edit", ScriptedReply::Json(kAccepted));
  fake_.SetReply("Entry", "entry_destroy", ScriptedReply::Json(kAccepted));
  ts_testing::LogCapture log;
  EXPECT_FALSE(Sync());
  EXPECT_TRUE(log.Contains("DoCommit unzip failed!"));
  EXPECT_EQ(Count("sync_entry_commit"), 1u);
  EXPECT_EQ(Count("entry_create"), 1000u);
  EXPECT_EQ(Count("entry_edit"), 1000u);
  EXPECT_EQ(Count("entry_destroy"), 1000u);
  const auto creates = fake_.Requests("Entry", "entry_create");
  EXPECT_EQ(creates[7].Field("source"), "new 7");
  EXPECT_EQ(creates[7].Field("library_id"), "P-A");
  EXPECT_EQ(fake_.Requests("Entry", "entry_destroy")[3].Field("term_id"), "r3");

  for (int i = 0; i < 1000; ++i) {
    CorpusRecord row;
    ASSERT_TRUE(Stored(added[i], row));
    EXPECT_EQ(row.ServerID, "n" + std::to_string(i));
    EXPECT_EQ(row.Version, 500 + i);
    EXPECT_EQ(row.SyncStatus, 2);
    EXPECT_EQ(row.Status, 0);
    ASSERT_TRUE(Stored(changed[i], row));
    EXPECT_EQ(row.Status, 0);
    EXPECT_FALSE(Stored(removed[i], row));
  }

  fake_.ClearRequests();
  EXPECT_TRUE(Sync());
  EXPECT_EQ(Count("sync_entry_update"), 1u);
  EXPECT_EQ(Count("sync_entry_commit"), 0u);
  EXPECT_EQ(Count("entry_create"), 0u);
  EXPECT_EQ(Count("entry_edit"), 0u);
  EXPECT_EQ(Count("entry_destroy"), 0u);
}

// A create accepted without saying the new id: that entry is sent no more
// and waits for the platform's copy, whose id it takes; the other new
// entries wait for the next commit, whose reply names them.
TEST_F(FallbackTest, ACreateWithoutItsIdStopsTheCreates) {
  const int first = Put(Local("one", "eins"));
  const int second = Put(Local("two", "zwei"));
  const int third = Put(Local("three", "drei"));
  BreakTheNextCommitReply();
  fake_.SetReply("Entry", "entry_create", ScriptedReply::Json(kAccepted));
  EXPECT_FALSE(Sync());
  EXPECT_EQ(Count("entry_create"), 1u);
  CorpusRecord row;
  ASSERT_TRUE(Stored(first, row));
  EXPECT_EQ(row.SyncStatus, 2);
  EXPECT_TRUE(row.ServerID.empty());

  fake_.ClearRequests();
  fake_.QueueReply("Entry", "sync_entry_commit",
                   ScriptedReply::ZippedBsonFromJson(
                       CommitJson({}, {{second, "n2", 2, 0}, {third, "n3", 3, 0}}, {})));
  EXPECT_TRUE(Sync());
  const auto commits = fake_.Requests("Entry", "sync_entry_commit");
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].Field("data").find("eins"), std::string::npos);
  EXPECT_EQ(Count("entry_create"), 0u);

  // The platform's copy arrives, and the local entry takes its id.
  fake_.QueueReply("Entry", "sync_entry_update",
                   ScriptedReply::ZippedBsonFromJson(PageJson({{"n1", "one", "eins", 9}})));
  EXPECT_TRUE(Sync());
  ASSERT_TRUE(Stored(first, row));
  EXPECT_EQ(row.ServerID, "n1");
  EXPECT_EQ(row.Version, 9);
  int copies = 0;
  for (const CorpusRecord& r : Rows()) copies += r.Source == "one";
  EXPECT_EQ(copies, 1);
}

// Entries changed or removed while their single calls are under way keep
// the newer change: the changed one is still to commit, the removed one
// comes back marked deleted with the id the platform gave it.
TEST_F(FallbackTest, EditsDuringTheSingleCallsAreKept) {
  const int added = Put(Local("new", "neu"));
  const int changed = Put(Local("changed", "geändert", "m1", 1, 2));
  BreakTheNextCommitReply();
  fake_.SetReply("Entry", "entry_create",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"ok","data":{"_id":"n1",)"
                                     R"("version":"5"}})"));
  fake_.SetReply("Entry", "entry_edit", ScriptedReply::Json(kAccepted));
  fake_.HoldReplies("Entry", "entry_create", "create", 1);
  fake_.HoldReplies("Entry", "entry_edit", "edit", 1);
  std::thread sync([&] { Sync(); });
  const bool create_held = fake_.WaitHeld("create", 1, std::chrono::seconds(20));
  if (create_held) {
    EXPECT_EQ(corpus_.RemoveTermCorpus(lib_a_, added), 1);
  }
  fake_.Release("create");
  const bool edit_held = fake_.WaitHeld("edit", 1, std::chrono::seconds(20));
  CorpusRecord edit = Local("changed again", "wieder geändert");
  edit.LocalID = changed;
  if (edit_held) {
    EXPECT_EQ(corpus_.ModifyTermCorpus(edit), 1);
  }
  fake_.Release("edit");
  sync.join();
  ASSERT_TRUE(create_held && edit_held);
  CorpusRecord row;
  ASSERT_TRUE(Stored(added, row));
  EXPECT_EQ(row.ServerID, "n1");
  EXPECT_EQ(row.SyncStatus, 1);
  EXPECT_EQ(row.Status, 16);
  ASSERT_TRUE(Stored(changed, row));
  EXPECT_EQ(row.Source, "changed again");
  EXPECT_EQ(row.SyncStatus, 1);
  EXPECT_EQ(row.Status, 2);
}

// Refused single calls leave every row to be committed again.
TEST_F(FallbackTest, RefusedCallsLeaveTheRows) {
  const int added = Put(Local("new", "neu"));
  const int changed = Put(Local("changed", "geändert", "m1", 1, 2));
  const int removed = Put(Local("removed", "entfernt", "r1", 1, 16));
  BreakTheNextCommitReply();
  for (const char* act : {"entry_create", "entry_edit", "entry_destroy"})
    fake_.SetReply("Entry", act, ScriptedReply::Json(kRefused));
  EXPECT_FALSE(Sync());
  CorpusRecord row;
  ASSERT_TRUE(Stored(added, row));
  EXPECT_EQ(row.SyncStatus, 1);
  EXPECT_EQ(row.Status, 1);
  ASSERT_TRUE(Stored(changed, row));
  EXPECT_EQ(row.Status, 2);
  ASSERT_TRUE(Stored(removed, row));
  EXPECT_EQ(row.Status, 16);
}

}  // namespace
}  // namespace sync_test
