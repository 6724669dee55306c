// Row operations of the sync protocol on a real entry database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarin/model/corpus_rules.h"
#include "tessarin/model/tests/corpus_fixture.h"
#include "testing/log_capture.h"

using tessarin::CCorpusConnGuard;
using tessarin::CorpusKind;
using tessarin::InsertCorpusRow;
using tessarin::WithCorpusConn;

namespace model_test {
namespace {

using tessarin::kCorpusDelFailed;
using tessarin::kCorpusEmptyText;
using tessarin::kCorpusModifyFailed;
using tessarin::kCorpusNotFound;
using tessarin::kCorpusRemoveFailed;
using tessarin::kCorpusSameText;

// Helpers for row operations that expect an open connection from their caller. OnTerm borrows one
// for a single call, so consecutive calls in a test do not share a transaction through it.
class ServerRowsTest : public CorpusFixture {
 protected:
  // Runs `body` on a term connection.
  template <typename Body>
  int OnTerm(Body&& body) {
    return WithCorpusConn(CorpusKind::kTerm, body);
  }
  // Inserts the row without the text rules, as an older database may hold.
  int Raw(const CorpusRecord& r) {
    // The insert and the id lookup need the same connection, because SQLite keeps the last row id
    // per connection.
    CCorpusConnGuard conn(CorpusKind::kTerm);
    EXPECT_EQ(InsertCorpusRow(conn.get(), r), 1);
    return static_cast<int>(conn.get()->LastRowId());
  }
  // For rows that must exist; a missing one fails the test here, and the blank record returned
  // then fails the later comparisons.
  CorpusRecord Get(int local_id) {
    CorpusRecord r;
    EXPECT_TRUE(Stored(local_id, r));
    return r;
  }
};

// The lookup by server id has no flag for deleted rows and returns them too, unlike the reads that
// hide them unless asked.
TEST_F(ServerRowsTest, ByServerIdFindsDeletedRowsButNeverTheEmptyId) {
  const int never_sent = Put(Entry(lib_a_, "a", "b"));
  const int deleted = Put(Entry(lib_a_, "c", "d", "S-1", 16));
  CorpusRecord r;
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.GetCorpusByServerID(db, "S-1", r); }), 1);
  EXPECT_EQ(r.LocalID, deleted);
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.GetCorpusByServerID(db, "S-2", r); }),
            kCorpusNotFound);
  // Entries not yet on the platform all have the empty id; none is "the" one.
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.GetCorpusByServerID(db, "", r); }),
            kCorpusNotFound);
  // Without this refusal, one call with an empty id would mark each entry that was never sent, and
  // the next call would delete them.
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.RemoveCorpusByServerID(db, ""); }),
            kCorpusRemoveFailed);
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCorpusByServerID(db, ""); }),
            kCorpusDelFailed);
  EXPECT_EQ(Get(never_sent).Status, 1);
  EXPECT_EQ(RowCount(), 2);
}

TEST_F(ServerRowsTest, SameCorpusFindsLiveEntriesWithTheTextsUnderAnotherId) {
  const int never_sent = Raw(Entry(lib_a_, "Hello", "World"));
  Raw(Entry(lib_a_, "hello", "world", "S-dead", 16));
  const int other_id = Raw(Entry(lib_a_, "HELLO", "WORLD", "S-9", 0));
  Raw(Entry(lib_a_, "hello", "world", "S-1", 0));
  Raw(Entry(lib_b_, "hello", "world"));
  CorpusRecord incoming = Entry(lib_a_, "hello", "world", "S-1");
  std::vector<CorpusRecord> same{CorpusRecord()};
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.GetSameCorpus(db, incoming, same); }), 2);
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].LocalID, never_sent);
  EXPECT_EQ(same[0].ServerID, "");
  EXPECT_EQ(same[1].LocalID, other_id);
  EXPECT_EQ(same[1].ServerID, "S-9");
  EXPECT_EQ(same[1].Source, "");
}

TEST_F(ServerRowsTest, EntriesFromTheServerAreStoredSynced) {
  CorpusRecord r = Entry(lib_a_, "s", "t", "S-1", 1);
  r.Version = 12345678901LL;
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.CreateCorpusFromServer(db, r); }), 1);
  CorpusRecord stored;
  ASSERT_EQ(
      OnTerm([&](CppSQLite3DB* db) { return corpus_.GetCorpusByServerID(db, "S-1", stored); }), 1);
  EXPECT_EQ(stored.SyncStatus, 2);
  EXPECT_EQ(stored.Status, 0);
  EXPECT_GT(stored.LocalModifyTime, 0);
  EXPECT_EQ(stored.Version, 12345678901LL);
  CorpusRecord twin = Entry(lib_a_, "S", "T", "S-2");
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.CreateCorpusFromServer(db, twin); }),
            kCorpusSameText);

  // The platform's newer copy replaces every column of the local row.
  CorpusRecord newer = Entry(lib_a_, "s2", "t2", "S-1", 16);
  newer.LocalID = stored.LocalID;
  newer.Level = 4;
  newer.CheckUserID = "aud";
  newer.Version = 8;
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.ModifyCorpusFromServer(db, newer); }), 1);
  CorpusRecord back = Get(stored.LocalID);
  EXPECT_EQ(back.Source, "s2");
  EXPECT_EQ(back.Level, 4);
  EXPECT_EQ(back.CheckUserID, "aud");
  EXPECT_EQ(back.Version, 8);
  EXPECT_EQ(back.SyncStatus, 2);
  EXPECT_EQ(back.Status, 0);

  const int other = Put(Entry(lib_a_, "x", "y"));
  CorpusRecord clash = back;
  clash.Source = "X";
  clash.Target = "Y";
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.ModifyCorpus(db, clash); }),
            kCorpusSameText);
  clash.Source = "";
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.ModifyCorpus(db, clash); }),
            kCorpusEmptyText);
  CorpusRecord missing = Entry(lib_a_, "m", "n");
  missing.LocalID = other + 100;
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.ModifyCorpus(db, missing); }),
            kCorpusModifyFailed);
  EXPECT_EQ(Get(stored.LocalID).Source, "s2");
}

// Removing keeps the row and marks it with status 16, while deleting takes it out of the table.
// Neither call names a library, so S-1 matches rows in both.
TEST_F(ServerRowsTest, RemoveMarksAndDeleteRemovesEveryRowOfTheId) {
  const int a = Put(Entry(lib_a_, "a", "1", "S-1", 0));
  Put(Entry(lib_b_, "b", "2", "S-1", 0));
  const int c = Put(Entry(lib_a_, "c", "3", "S-3", 0));
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.RemoveCorpusByServerID(db, "S-3"); }), 1);
  CorpusRecord marked = Get(c);
  EXPECT_EQ(marked.SyncStatus, 1);
  EXPECT_EQ(marked.Status, 16);
  EXPECT_GT(marked.DeleteTime, 0);
  ts_testing::LogCapture log;
  // The row is still there, but it is already marked, and marking it again counts as failure.
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.RemoveCorpusByServerID(db, "S-3"); }),
            kCorpusRemoveFailed);
  EXPECT_TRUE(log.Contains("Remove Corpus S-3 failed!"));

  // The result is the number of rows deleted, here one in each library; deleting nothing gives the
  // failure code instead of 0.
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCorpusByServerID(db, "S-1"); }), 2);
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCorpusByServerID(db, "S-1"); }),
            kCorpusDelFailed);
  CorpusRecord r;
  EXPECT_FALSE(Stored(a, r));
  // Deletion by local id accepts a row that is already marked, so a removed entry can be cleared
  // away afterwards.
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCorpusByLocalID(db, c); }), 1);
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCorpusByLocalID(db, c); }),
            kCorpusDelFailed);
  EXPECT_EQ(RowCount(), 0);
}

// Each update addresses the row by local id and fails when that id has no row. The three share one
// failure code.
TEST_F(ServerRowsTest, CommitAnswersAreWrittenIntoTheRow) {
  const int id = Put(Entry(lib_a_, "s", "t"));
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) {
              // The arguments after the id are the server id, the version, the sync state and the
              // status. The version needs 64 bits.
              return corpus_.UpdateCorpusCommitResult(db, id, "S-7", 12345678901LL, 2, 0, 0);
            }),
            1);
  CorpusRecord r = Get(id);
  EXPECT_EQ(r.ServerID, "S-7");
  EXPECT_EQ(r.Version, 12345678901LL);
  EXPECT_EQ(r.SyncStatus, 2);
  EXPECT_EQ(r.Status, 0);
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) {
              // Stores the replacement texts together with the sync state, the status and the fail
              // reason, here 1005.
              return corpus_.UpdateCorpusCommitText(db, id, "S2", "T2", 2, 0, 1005);
            }),
            1);
  r = Get(id);
  EXPECT_EQ(r.Source, "S2");
  EXPECT_EQ(r.Target, "T2");
  EXPECT_EQ(r.FailReason, 1005);
  // Takes the status as given; no rule about which status may follow another stands in the way of
  // 2.
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.UpdateCorpusStatus(db, id, 2); }), 1);
  EXPECT_EQ(Get(id).Status, 2);

  ts_testing::LogCapture log;
  // Only one row has been stored, so an id 50 higher is free.
  const int missing = id + 50;
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) {
              return corpus_.UpdateCorpusCommitResult(db, missing, "S", 1, 2, 0, 0);
            }),
            kCorpusModifyFailed);
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) {
              return corpus_.UpdateCorpusCommitText(db, missing, "a", "b", 2, 0, 0);
            }),
            kCorpusModifyFailed);
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.UpdateCorpusStatus(db, missing, 0); }),
            kCorpusModifyFailed);
  EXPECT_TRUE(log.Contains("Modify Data " + std::to_string(missing) + " failed!"));
}

// What happened to a packed row before its answer came.
struct SinceCase {
  const char* name;
  const char* source;  // the row's source now; null: the row is gone
  int status;          // the row's Status now
  int stored;          // StoreCommitResult
};

class CommitSinceTest : public ServerRowsTest, public ::testing::WithParamInterface<SinceCase> {
 protected:
  // A changed entry as a commit packed it, then made what the case says.
  CorpusRecord Sent() {
    const SinceCase& c = GetParam();
    CorpusRecord sent = Entry(lib_a_, "Apple", "Apfel " + std::to_string(++made_), "", 2);
    sent.LocalID = Put(sent);
    OnTerm([&](CppSQLite3DB* db) {
      CppSQLite3Statement s =
          db->Prepare(c.source ? "update SyncData set Source = ?, Status = ? where LocalID = ?"
                               : "delete from SyncData where LocalID = ?3");
      if (c.source) s.BindText(1, c.source), s.BindInt(2, c.status);
      s.BindInt(3, sent.LocalID);
      return s.Execute();
    });
    return sent;
  }
  int made_ = 0;
};

// An accepted commit is written in full only onto the row as it was sent;
// a row changed since keeps its change and takes the platform's id and
// version; the other answers leave a changed row alone.
TEST_P(CommitSinceTest, AnswersApplyToTheStateTheyAnswer) {
  const SinceCase& c = GetParam();
  const int others = c.stored == 1 ? 1 : 0;
  const CorpusRecord sent = Sent();
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.StoreCommitResult(db, sent, "S-1", 7); }),
            c.stored);
  CorpusRecord row;
  if (c.source) {
    row = Get(sent.LocalID);
    EXPECT_EQ(row.ServerID, "S-1");
    EXPECT_EQ(row.Version, 7);
    EXPECT_EQ(row.SyncStatus, c.stored == 1 ? 2 : 1);
    EXPECT_EQ(row.Status, c.stored == 1 ? 0 : c.status);
    EXPECT_EQ(row.Source, c.source);
  }
  const CorpusRecord text = Sent();
  EXPECT_EQ(
      OnTerm([&](CppSQLite3DB* db) { return corpus_.StoreCommitText(db, text, "x", "y", 6021); }),
      others);
  if (c.source) {
    EXPECT_EQ(Get(text.LocalID).Source, others ? "x" : c.source);
  }
  const CorpusRecord status = Sent();
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.StoreCommitStatus(db, status, 0); }),
            others);
  const CorpusRecord deleted = Sent();
  EXPECT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCommitted(db, deleted); }), others);
  EXPECT_EQ(Stored(deleted.LocalID, row), c.source && !others);
}

INSTANTIATE_TEST_SUITE_P(Rows, CommitSinceTest,
                         ::testing::Values(SinceCase{"Unchanged", "Apple", 2, 1},
                                           SinceCase{"TextsChanged", "Pear", 2, 0},
                                           SinceCase{"OnlyTheCaseChanged", "apple", 2, 0},
                                           SinceCase{"Removed", "Apple", 16, 0},
                                           SinceCase{"Gone", nullptr, 0, kCorpusModifyFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry removed while the platform created it comes back under its own
// LocalID, marked deleted, with the platform's id for the next commit.
TEST_F(ServerRowsTest, ARemovedEntryIsRestoredForItsRemoval) {
  CorpusRecord sent = Entry(lib_a_, "gone", "weg");
  sent.LocalID = Put(sent);
  OnTerm([&](CppSQLite3DB* db) { return corpus_.DelCorpusByLocalID(db, sent.LocalID); });
  Put(Entry(lib_a_, "later", "später"));
  ASSERT_EQ(OnTerm([&](CppSQLite3DB* db) { return corpus_.RestoreRemoved(db, sent, "S-9", 4); }),
            1);
  const CorpusRecord row = Get(sent.LocalID);
  EXPECT_EQ(row.ServerID, "S-9");
  EXPECT_EQ(row.Version, 4);
  EXPECT_EQ(row.Source, "gone");
  EXPECT_EQ(row.SyncStatus, 1);
  EXPECT_EQ(row.Status, 16);
  EXPECT_GT(row.DeleteTime, 0);
  EXPECT_EQ(row.CreatorID, "u1");
}

}  // namespace
}  // namespace model_test
