/*
 * Checks adding, changing, removing, reading and selecting single entries, mostly in the term
 * database. A table of cases drives the three edits: each case stores its rows, runs one call and
 * compares the code, the log, the row count, the library's count in memory and in its table, and
 * the entry's final status. The remaining tests cover what a table row cannot show, such as a
 * refused edit leaving a foreign entry intact, 32-bit times, bound values and exhausted connection
 * pools. Stored rows get their ids from the database, and several expected log texts rely on the
 * first one being 1.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "tessarin/model/tests/corpus_fixture.h"
#include "testing/log_capture.h"

using tessarin::CCorpusConnGuard;
using tessarin::CorpusKind;
using tessarin::WithCorpusConn;

namespace {

using model_test::CorpusFixture;
using model_test::Entry;
using tessarin::kCorpusEmptyText;
using tessarin::kCorpusModifyFailed;
using tessarin::kCorpusNotFound;
using tessarin::kCorpusRemoveFailed;
using tessarin::kCorpusSameText;
using tessarin::kLibraryNotLoaded;

// Which library a row or a call names.
enum Lib { kA, kB, kUnknown };
// Selects the call under test; an add ignores the case's row index, and a removal ignores its
// texts.
enum class Op { kAdd, kModify, kRemove };

struct Row {
  Lib lib;
  const char* source;
  const char* target;
  const char* server_id;
  int status;
};

// One edit and its full outcome. The rows are stored first, in order, and lib is the library the
// call names, which may differ from the one that owns the row.
struct EditCase {
  const char* title;
  std::vector<Row> rows;
  Op op;
  Lib lib;
  // For a change or a removal: index into rows, or -1 for an id no row has.
  int row;
  const char* source;
  const char* target;
  // 1 means success for all three edits; the other values are refusal codes.
  int expected_rc;
  // Change of the named library's count, in memory and in the table.
  int count_delta;
  int rows_after;
  // Status of the added or named row afterwards; -1 when it is gone.
  int status_after;
  // A fragment that the log must contain, or null when the case makes no claim about the log.
  const char* logged;
};

// The statuses follow from the edits: an add leaves 1, a change leaves 2, and removing an entry
// that has a server id leaves 16, which marks it deleted. An entry without a server id is dropped
// outright, since no deletion has to be sent on. Twins are compared without ASCII case, so apple
// equals Apple, but Ä and ä differ. Deleted twins and twins in another library do not block an
// add.
std::vector<EditCase> EditCases() {
  return {
      {"add to an unknown library", {}, Op::kAdd, kUnknown, 0, "a", "b", kLibraryNotLoaded, 0, 0,
       -1, nullptr},
      {"add with an empty source", {}, Op::kAdd, kA, 0, "", "b", kCorpusEmptyText, 0, 0, -1,
       "Source or Target is empty!"},
      {"add with an empty target", {}, Op::kAdd, kA, 0, "a", "", kCorpusEmptyText, 0, 0, -1,
       "Source or Target is empty!"},
      {"add a live pair", {{kA, "apple", "Apfel", "", 1}}, Op::kAdd, kA, 0, "apple", "Apfel",
       kCorpusSameText, 0, 1, -1,
       "Corpus src:apple,target:Apfel,lib_id:1 already exists in SQLite!"},
      {"ASCII case pairs are equal", {{kA, "Apple", "APFEL", "S1", 0}}, Op::kAdd, kA, 0, "apple",
       "apfel", kCorpusSameText, 0, 1, -1, "already exists in SQLite!"},
      {"other letters keep their case", {{kA, "x", "Äpfel", "", 1}}, Op::kAdd, kA, 0, "x", "äpfel",
       1, 1, 2, 1, nullptr},
      {"deleted twin is added again", {{kA, "apple", "Apfel", "S1", 16}}, Op::kAdd, kA, 0, "apple",
       "Apfel", 1, 1, 2, 1, nullptr},
      {"same pair in another library", {{kB, "apple", "Apfel", "", 1}}, Op::kAdd, kA, 0, "apple",
       "Apfel", 1, 1, 2, 1, nullptr},

      {"change to its own texts", {{kA, "a", "b", "S1", 0}}, Op::kModify, kA, 0, "A", "b", 1, 0, 1,
       2, nullptr},
      {"change to another live pair", {{kA, "a", "b", "", 1}, {kA, "c", "d", "", 1}}, Op::kModify,
       kA, 1, "a", "B", kCorpusSameText, 0, 2, 1, "already exists in SQLite!"},
      {"change to a deleted pair", {{kA, "a", "b", "S1", 16}, {kA, "c", "d", "", 1}}, Op::kModify,
       kA, 1, "a", "b", 1, 0, 2, 2, nullptr},
      {"change with an empty text", {{kA, "a", "b", "", 1}}, Op::kModify, kA, 0, "a", "",
       kCorpusEmptyText, 0, 1, 1, "Source or Target is empty!"},
      {"change a missing entry", {}, Op::kModify, kA, -1, "a", "b", kCorpusModifyFailed, 0, 0, -1,
       "failed!"},
      {"change an entry of another library", {{kB, "a", "b", "S1", 0}}, Op::kModify, kA, 0, "x",
       "y", kCorpusNotFound, 0, 1, 0, "does not exist in SQLite!"},

      {"remove a never synced entry", {{kA, "a", "b", "", 1}}, Op::kRemove, kA, 0, "", "", 1, -1,
       0, -1, nullptr},
      {"remove a synced entry", {{kA, "a", "b", "S1", 0}}, Op::kRemove, kA, 0, "", "", 1, -1, 1,
       16, nullptr},
      {"remove an entry marked deleted", {{kA, "a", "b", "S1", 16}}, Op::kRemove, kA, 0, "", "",
       kCorpusRemoveFailed, 0, 1, 16, "Remove Corpus 1 failed!"},
      {"remove a missing entry", {}, Op::kRemove, kA, -1, "", "", kCorpusRemoveFailed, 0, 0, -1,
       "Remove Corpus 77 failed!"},
      {"remove an entry of another library", {{kB, "a", "b", "S1", 0}}, Op::kRemove, kA, 0, "", "",
       kCorpusNotFound, 0, 1, 0, "Corpus 1 does not exist in SQLite!"},
  };
}

// Adds the mapping from a case's symbolic library to a real id, which is known only once the
// fixture is set up and so cannot stand in the case table.
class EntryEdits : public CorpusFixture, public ::testing::WithParamInterface<EditCase> {
 protected:
  int LibID(Lib lib) const { return lib == kA ? lib_a_ : lib == kB ? lib_b_ : kUnknownLibrary; }
};

// Runs in three stages: store the rows, make the one call, then compare. The counts and the status
// are checked for refused calls too, which shows that a refusal changes nothing.
TEST_P(EntryEdits, CodesRowsAndCounts) {
  const EditCase& c = GetParam();
  std::vector<int> ids;
  for (const Row& r : c.rows)
    ids.push_back(Put(Entry(LibID(r.lib), r.source, r.target, r.server_id, r.status, 10)));
  // Counts start away from 0, so that a change shows in both directions.
  ASSERT_EQ(model_.ModifyLibraryCount(lib_a_, 5), 1);
  // A row index of -1 falls back to 77, an id that no case reaches because none stores more than
  // two rows. The expected log texts for missing entries contain this number.
  const int id = c.row >= 0 && c.row < static_cast<int>(ids.size()) ? ids[c.row] : 77;

  ts_testing::LogCapture log;
  // Taken before the call and in whole seconds, so a stamp set within the same second still passes
  // the not-earlier checks below.
  const int64_t before = std::time(nullptr);
  CorpusRecord record = Entry(LibID(c.lib), c.source, c.target);
  int rc = 0;
  switch (c.op) {
    case Op::kAdd:
      rc = corpus_.AddTermCorpus(record);
      break;
    case Op::kModify:
      // A change finds its row by LocalID, while the library id already in the record says who is
      // asking.
      record.LocalID = id;
      record.LastModifyUserID = "u2";
      rc = corpus_.ModifyTermCorpus(record);
      break;
    case Op::kRemove:
      rc = corpus_.RemoveTermCorpus(LibID(c.lib), id);
      break;
  }
  EXPECT_EQ(rc, c.expected_rc) << c.title;
  if (c.logged) {
    EXPECT_TRUE(log.Contains(c.logged)) << c.title;
  }
  EXPECT_EQ(RowCount(), c.rows_after) << c.title;
  // Library A starts at 5, so removing a live entry gives 4 and adding one gives 6. A call that
  // names another library must leave it at 5.
  EXPECT_EQ(model_.GetLibraryCount(lib_a_), 5 + (c.lib == kA ? c.count_delta : 0)) << c.title;
  // The count is kept both in memory and in the library table, and an edit has to move the two
  // together.
  EXPECT_EQ(TableCount(lib_a_), model_.GetLibraryCount(lib_a_)) << c.title;

  // An add reports the new row's id through the record, whereas the other edits work on an id
  // known beforehand.
  const int subject = c.op == Op::kAdd ? record.LocalID : id;
  CorpusRecord stored;
  bool present = subject > 0 && Stored(subject, stored);
  // A refused add has no row of its own, so whatever id the record carries must not be taken for
  // one.
  if (c.op == Op::kAdd && rc != 1) present = false;
  EXPECT_EQ(present ? stored.Status : -1, c.status_after) << c.title;
  // The stamps below are set by successful edits only, and a row that is gone has none to compare.
  if (!present || rc != 1) return;
  EXPECT_EQ(stored.SyncStatus, 1) << c.title;
  switch (c.op) {
    case Op::kAdd:
      EXPECT_GE(stored.CreateTime, before);
      EXPECT_EQ(stored.LastModifyTime, stored.CreateTime);
      EXPECT_EQ(stored.LocalModifyTime, stored.CreateTime);
      EXPECT_EQ(stored.Source, c.source);
      break;
    case Op::kModify:
      // The stored fields that the change keeps come back in the record.
      EXPECT_EQ(record.ServerID, stored.ServerID);
      EXPECT_EQ(record.CreatorID, "u1");
      // Matters for the change from a to A: the pair counts as its own twin and is allowed, yet
      // the new spelling must still be stored.
      EXPECT_EQ(stored.Source, c.source);
      EXPECT_EQ(stored.LastModifyUserID, "u2");
      EXPECT_GE(stored.LocalModifyTime, before);
      EXPECT_EQ(stored.LastModifyTime, 0) << "a local edit leaves the platform's time";
      break;
    case Op::kRemove:
      // Reached only for removals that keep the row, because a dropped row has already returned
      // above.
      EXPECT_GE(stored.DeleteTime, before);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryEdits, ::testing::ValuesIn(EditCases()));

// A foreign library's entry is left exactly as it was.
TEST_F(CorpusFixture, ForeignEntryStaysUntouched) {
  // The row belongs to library B, while both calls below name library A with this row's valid id.
  // The library check is therefore the one thing that can refuse them.
  const int id = Put(Entry(lib_b_, "keep", "me", "S9", 0, 10));
  CorpusRecord before;
  ASSERT_TRUE(Stored(id, before));
  CorpusRecord change = Entry(lib_a_, "new", "text");
  change.LocalID = id;
  EXPECT_EQ(corpus_.ModifyTermCorpus(change), kCorpusNotFound);
  EXPECT_EQ(corpus_.RemoveTermCorpus(lib_a_, id), kCorpusNotFound);
  CorpusRecord after;
  ASSERT_TRUE(Stored(id, after));
  EXPECT_EQ(after.Source, "keep");
  EXPECT_EQ(after.Status, 0);
  // The time would move if the refused change had stamped the row before checking its owner.
  EXPECT_EQ(after.LocalModifyTime, before.LocalModifyTime);
  EXPECT_EQ(model_.GetLibraryCount(lib_b_), 0);
}

// Only the single-entry read takes a flag for deleted entries; the count and the library lookup
// below include them without being asked.
TEST_F(CorpusFixture, ReadsHideDeletedEntriesUnlessAsked) {
  Put(Entry(lib_a_, "live", "x", "", 1, 10));
  const int gone = Put(Entry(lib_a_, "gone", "x", "S1", 16, 10));
  CorpusRecord r;
  // The last argument asks for deleted entries too. Without it, a deleted entry is reported
  // exactly like a missing one.
  EXPECT_EQ(corpus_.GetTermCorpus(gone, r, false), kCorpusNotFound);
  EXPECT_EQ(corpus_.GetTermCorpus(gone, r, true), 1);
  EXPECT_EQ(r.Source, "gone");
  EXPECT_EQ(r.ServerID, "S1");
  EXPECT_EQ(r.Status, 16);
  EXPECT_EQ(WithCorpusConn(CorpusKind::kTerm,
                           [&](CppSQLite3DB* db) { return corpus_.GetCorpusCount(db, lib_a_); }),
            2);
  int library = 0;
  EXPECT_EQ(WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
              return corpus_.GetCorpusLibraryID(db, gone, library);
            }),
            1);
  // The lookup answers for the deleted entry as well, through its output argument.
  EXPECT_EQ(library, lib_a_);
  // The sentence pool reads the sentence database.
  EXPECT_EQ(corpus_.GetSentCorpus(gone, r, true), kCorpusNotFound);
}

// Times above 2^31 seconds do not survive: every read takes 32 bits.
TEST_F(CorpusFixture, TimesReadBackAs32Bits) {
  // The value lies six above 2^31 - 1, the largest signed 32-bit number, so it cannot come back
  // unchanged.
  CorpusRecord r = Entry(lib_a_, "t", "u", "", 1, (int64_t{1} << 31) + 5);
  r.CreateTime = 1700000000;
  // Versions are read with 64 bits, unlike times, so 2^40 must survive.
  r.Version = int64_t{1} << 40;
  const int id = Put(r);
  CorpusRecord back;
  ASSERT_TRUE(Stored(id, back));
  EXPECT_EQ(back.CreateTime, 1700000000);
  EXPECT_NE(back.LocalModifyTime, r.LocalModifyTime);
  EXPECT_EQ(back.Version, int64_t{1} << 40);
}

TEST_F(CorpusFixture, SelectionBindsItsValues) {
  // The quote would end the literal if the value were pasted into the statement. Bound as a
  // parameter, it is plain text that matches this one row.
  Put(Entry(lib_a_, "a'; drop table SyncData; --", "x", "", 1, 10));
  Put(Entry(lib_a_, "b", "x", "", 1, 20));
  // Starts with one blank record, so a call that cleared the list would leave one element instead
  // of two.
  std::vector<CorpusRecord> rows{CorpusRecord()};
  ts_testing::LogCapture log;
  int n = WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
    return corpus_.SelectCorpus(db, "Source = ? and LibraryLocalID = ? order by LocalID",
                                {std::string("a'; drop table SyncData; --"), int64_t{lib_a_}}, rows);
  });
  EXPECT_EQ(n, 1);
  ASSERT_EQ(rows.size(), 2u) << "the list is appended to, not cleared";
  EXPECT_EQ(rows[1].LocalModifyTime, 10);
  n = WithCorpusConn(CorpusKind::kTerm, [&](CppSQLite3DB* db) {
    return corpus_.SelectCorpus(db, "Source = ?", {std::string("none")}, rows);
  });
  EXPECT_EQ(n, 0);
  // An empty result is logged with the condition as written, placeholder included, not with the
  // value that was bound.
  EXPECT_TRUE(log.Contains("There is no corpus when search condition is Source = ?"));
  // Both rows are still there, so the text inside the first value was not run as a statement.
  EXPECT_EQ(RowCount(), 2);
}

// Holding both connections of a pool makes each wrapper fail before it reaches the data. The id
// belongs to a real row, so for terms the get, change and removal could otherwise have succeeded.
TEST_F(CorpusFixture, EveryWrapperAnswers200WhenThePoolIsEmpty) {
  const int id = Put(Entry(lib_a_, "a", "b", "", 1, 10));
  // Each entry picks the term or sentence wrapper by kind, so one list serves both pools.
  std::vector<std::function<int(CorpusKind)>> calls = {
      [&](CorpusKind k) {
        CorpusRecord r = Entry(lib_a_, "n", "m");
        return k == CorpusKind::kTerm ? corpus_.AddTermCorpus(r) : corpus_.AddSentCorpus(r);
      },
      [&](CorpusKind k) {
        std::vector<CorpusRecord> rs{Entry(lib_a_, "n", "m")};
        return k == CorpusKind::kTerm ? corpus_.BatchAddTermCorpus(rs)
                                      : corpus_.BatchAddSentCorpus(rs);
      },
      [&](CorpusKind k) {
        CorpusRecord r;
        return k == CorpusKind::kTerm ? corpus_.GetTermCorpus(id, r, true)
                                      : corpus_.GetSentCorpus(id, r, true);
      },
      [&](CorpusKind k) {
        CorpusRecord r = Entry(lib_a_, "n", "m");
        r.LocalID = id;
        return k == CorpusKind::kTerm ? corpus_.ModifyTermCorpus(r) : corpus_.ModifySentCorpus(r);
      },
      [&](CorpusKind k) {
        return k == CorpusKind::kTerm ? corpus_.RemoveTermCorpus(lib_a_, id)
                                      : corpus_.RemoveSentCorpus(lib_a_, id);
      },
  };
  for (CorpusKind kind : {CorpusKind::kTerm, CorpusKind::kSent}) {
    // The fixture's pools hold two connections each.
    CCorpusConnGuard first(kind), second(kind);
    // Both guards must really hold a connection, or the calls below could still get one. They give
    // them back at the end of each round.
    ASSERT_TRUE(first && second);
    for (auto& call : calls) EXPECT_EQ(call(kind), StorageError::kNoCorpusConn);
  }
  EXPECT_EQ(RowCount(), 1);
  // A failed add must not have raised the count before it asked for a connection.
  EXPECT_EQ(model_.GetLibraryCount(lib_a_), 0);
}

}  // namespace
