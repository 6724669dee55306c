// Commits too large for the work buffer: a batch goes in parts, and an
// entry that no request can hold stays unsent without holding up the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/sync_fixture.h"
#include "testing/fake_entry_store.h"

namespace sync_test {
namespace {

class OversizedCommitTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    platform_ = &fake_.ServeEntries();
  }

  // Adds `count` entries whose texts are `bytes` long, as one batch.
  std::vector<int> AddEntries(int count, size_t bytes, int large_at = -1) {
    std::vector<CorpusRecord> records;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i) + " ";
      CorpusRecord r = Local(n + std::string(bytes, 's'), n + std::string(bytes, 't'));
      if (i == large_at) r.Target = n + std::string(6u << 20, 'T');
      records.push_back(r);
    }
    EXPECT_EQ(corpus_.BatchAddTermCorpus(records), count);
    std::vector<int> ids;
    for (const CorpusRecord& r : Rows()) ids.push_back(r.LocalID);
    return ids;
  }

  static int Warnings(const ts_testing::LogCapture& log) {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.severity >= google::GLOG_WARNING;
    return n;
  }

  ts_testing::FakeEntryStore* platform_ = nullptr;
};

// A thousand entries of 6 KB fill more than the work buffer: the batch goes
// in halves, and every entry is committed once.
TEST_F(OversizedCommitTest, ABatchThatFitsOnlyHalvedIsCommittedWhole) {
  AddEntries(1000, 3000);
  ts_testing::LogCapture log;
  EXPECT_TRUE(Sync());
  EXPECT_EQ(CommitRequests().size(), 2u);
  EXPECT_EQ(platform_->Entries("P-A").size(), 1000u);
  for (const CorpusRecord& row : Rows()) EXPECT_EQ(row.SyncStatus, 2) << row.LocalID;
  EXPECT_EQ(Warnings(log), 0);
}

// One entry of 500 has a 6 MiB target: the other 499 reach the platform,
// the large one stays to commit with its FailReason set and is named once;
// the next sync sends nothing again and says nothing more.
TEST_F(OversizedCommitTest, AnEntryTooLargeForAnyRequestIsLeftOutOnce) {
  const std::vector<int> ids = AddEntries(500, 20, 250);
  ts_testing::LogCapture log;
  EXPECT_TRUE(Sync());
  EXPECT_EQ(platform_->Entries("P-A").size(), 499u);
  int named = 0;
  for (const auto& line : log.Lines())
    named += line.text.find("DoCommit entry " + std::to_string(ids[250]) + " of library " +
                            std::to_string(lib_a_) + " is too large to commit") == 0;
  EXPECT_EQ(named, 1);
  EXPECT_EQ(Warnings(log), 1);
  for (const CorpusRecord& row : Rows()) {
    const bool large = row.LocalID == ids[250];
    EXPECT_EQ(row.SyncStatus, large ? 1 : 2) << row.LocalID;
    EXPECT_EQ(row.FailReason, large ? tessarin::kSyncEntryTooLarge : 0) << row.LocalID;
  }
  EXPECT_EQ(library_->GetLibraryCount(lib_a_), 500);

  const size_t requests = CommitRequests().size();
  log.Clear();
  EXPECT_TRUE(Sync());
  EXPECT_EQ(CommitRequests().size(), requests);
  EXPECT_EQ(platform_->Entries("P-A").size(), 499u);
  EXPECT_EQ(Warnings(log), 0);

  // Made smaller, it goes out.
  CorpusRecord edit = Local("250 small", "250 klein");
  edit.LocalID = ids[250];
  ASSERT_EQ(corpus_.ModifyTermCorpus(edit), 1);
  EXPECT_TRUE(Sync());
  EXPECT_EQ(platform_->Live("P-A").size(), 500u);
  CorpusRecord row;
  ASSERT_TRUE(Stored(ids[250], row));
  EXPECT_EQ(row.SyncStatus, 2);
  EXPECT_EQ(row.FailReason, 0);
}

}  // namespace
}  // namespace sync_test
