/*
 * Drives the library model through adds, changes, deletes and loads, then checks that return
 * codes, the in-memory maps and the table rows agree. Records are seeded through the fixture's
 * Insert or through AddLibrary, and results are read back with GetLibrary, Rows or Mapped. Calls
 * that write answer 1 on success, while GetLibrary and LoadLibraryList answer 0, so a check has to
 * use the right one. List queries return the number of libraries found.
 */
#include "tessarin/model/model_library.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessarin/model/tests/library_fixture.h"
#include "tessarin/model/tests/platform_fixture.h"
#include "testing/log_capture.h"

namespace {

using model_test::Describe;
using model_test::Lib;
using model_test::LibraryFixture;
using model_test::PlatformFixture;
using tessarin::kLibraryDelFailed;
using tessarin::kLibraryModifyFailed;
using tessarin::kLibraryNameExists;
using tessarin::kLibraryNoClass;
using tessarin::kLibraryNoCount;
using tessarin::kLibraryNoLastUpdateVersion;
using tessarin::kLibraryNoLibraryID;
using tessarin::kLibraryNoType;
using tessarin::kLibraryNotInMemory;
using tessarin::kLibraryUnknownLibraryID;

// Filled by position in AddCases, so a new or moved field has to be carried through the whole
// table.
struct AddCase {
  const char* title;
  std::vector<LibraryRecord> existing;
  LibraryRecord added;
  bool from_platform;
  bool rename;
  int expected_rc;
  // The name in the caller's record after the call: a refused add leaves it as given, a rename
  // writes the new name back.
  const char* expected_name;
  // Index into `existing` of the library the record ends on, or -1 for a new one.
  int expected_local;
  size_t expected_rows;
};

// A clash needs the same name ignoring case, the same type and class, and a stored row that is not
// deleted (Status 16). A rename appends the lowest free number: with Alpha and alpha1 stored,
// ALPHA1 is taken ignoring case, so ALPHA ends as ALPHA2. A stored class of 32 + 4 = 36 differs
// from the 32 of a local add, so there is no clash. A platform add over a local row with Status 1
// takes over that row and its LocalID.
std::vector<AddCase> AddCases() {
  return {
      {"clash ignoring case", {Lib("Alpha")}, Lib("alpha"), false, false, kLibraryNameExists,
       "alpha", 0, 1},
      {"clash renamed", {Lib("Alpha")}, Lib("alpha"), false, true, 1, "alpha1", -1, 2},
      {"first free number", {Lib("Alpha"), Lib("alpha1")}, Lib("ALPHA"), false, true, 1, "ALPHA2", -1, 3},
      {"other type", {Lib("Alpha", 2)}, Lib("alpha"), false, false, 1, "alpha", -1, 2},
      {"class compared exactly", {Lib("Alpha", 1, 32 + 4)}, Lib("alpha"), false, false, 1, "alpha",
       -1, 2},
      {"deleted does not count", {Lib("Alpha", 1, 32, 16)}, Lib("alpha"), false, false, 1, "alpha",
       -1, 2},
      {"platform replaces local", {Lib("Alpha", 1, 32, 1)}, Lib("ALPHA", 1, 32, 0, "P1"), true, false,
       1, "ALPHA", 0, 1},
      {"platform shared-in not checked", {Lib("Alpha")}, Lib("alpha", 1, 4, 0, "P2"), true, true, 1,
       "alpha", -1, 2},
  };
}

class AddLibraryCases : public LibraryFixture, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddLibraryCases, NameRules) {
  const AddCase& c = GetParam();
  std::vector<LibraryRecord> existing = c.existing;
  // Insert writes the new LocalID into the record, so the loop goes by reference over a copy of
  // the const parameter. The checks below need those ids.
  for (LibraryRecord& r : existing) ASSERT_EQ(Insert(r), 1);
  LibraryRecord added = c.added;
  EXPECT_EQ(model_.AddLibrary(added, c.from_platform, c.rename), c.expected_rc) << c.title;
  EXPECT_EQ(added.LibraryName, c.expected_name) << c.title;
  // A refused add also hands back the LocalID of the library it clashed with, so this branch
  // covers a failure as well as the platform replacement.
  if (c.expected_local >= 0) {
    EXPECT_EQ(added.LocalID, existing[c.expected_local].LocalID) << c.title;
  } else {
    for (const LibraryRecord& r : existing) EXPECT_NE(added.LocalID, r.LocalID) << c.title;
  }
  EXPECT_EQ(Rows().size(), c.expected_rows) << c.title;
  if (c.expected_rc == 1) {
    LibraryRecord stored;
    ASSERT_EQ(model_.GetLibrary(added.LocalID, stored), 0);
    EXPECT_EQ(stored.LibraryName, c.expected_name);
    // A platform add ends with SyncStatus 2 and Status 0, a local add with 1 and 1.
    EXPECT_EQ(stored.SyncStatus, c.from_platform ? 2 : 1);
    EXPECT_EQ(stored.Status, c.from_platform ? 0 : 1);
    if (!c.from_platform) {
      EXPECT_EQ(stored.LibraryClass, 32);
    }
    // P1 and P2 must lead to the LocalID at once, without a reload, also where P1 took over a
    // local row.
    if (!added.LibraryID.empty()) {
      EXPECT_EQ(model_.GetLocalIDByLibraryID(added.LibraryID), added.LocalID);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddLibraryCases, ::testing::ValuesIn(AddCases()));

// 4 + 64 = 68 shares no bit with 32, so masking the class would give 0. Expecting 32 shows that a
// local add sets the class itself.
TEST_F(LibraryFixture, LocalAddDropsOtherClassBitsAndStampsTimes) {
  LibraryRecord r = Lib("x", 1, 4 + 64);
  // Taken before the call in whole seconds, so the stamp may equal it but not be smaller.
  int64_t before = time(nullptr);
  ASSERT_EQ(model_.AddLibrary(r, false, false), 1);
  std::vector<LibraryRecord> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LibraryClass, 32);
  EXPECT_GE(rows[0].CreateTime, before);
  EXPECT_EQ(rows[0].CreateTime, rows[0].LastModifyTime);
  EXPECT_EQ(Describe(rows[0]), Describe(r));
}

struct ModifyCase {
  const char* title;
  const char* new_name;
  bool from_platform;
  bool rename;
  int expected_rc;
  const char* expected_name;
  // A local change ends as SyncStatus 1 with Status 2, a platform change as 2 with 0. A refused
  // change keeps the seeded 2 and 0.
  int expected_sync;
  int expected_status;
};

class ModifyLibraryCases : public LibraryFixture,
                           public ::testing::WithParamInterface<ModifyCase> {};

// Beta is changed while Alpha holds the name to clash with. Beta to alpha with rename gives
// alpha1, and Beta to BETA succeeds because a row must not clash with itself. A platform change
// that had to be renamed counts as a local one, since the stored name now differs from the name
// that was sent.
TEST_P(ModifyLibraryCases, NameRules) {
  const ModifyCase& c = GetParam();
  LibraryRecord a = Lib("Alpha");
  LibraryRecord b = Lib("Beta", 1, 32, 0, "PB");
  ASSERT_EQ(Insert(a), 1);
  ASSERT_EQ(Insert(b), 1);
  model_.LoadLibraryList();

  LibraryRecord changed = b;
  changed.LibraryName = c.new_name;
  EXPECT_EQ(model_.ModifyLibrary(changed, c.from_platform, c.rename), c.expected_rc) << c.title;
  EXPECT_EQ(changed.LocalID, b.LocalID) << c.title;
  LibraryRecord stored;
  ASSERT_EQ(model_.GetLibrary(b.LocalID, stored), 0);
  EXPECT_EQ(stored.LibraryName, c.expected_name) << c.title;
  EXPECT_EQ(stored.SyncStatus, c.expected_sync) << c.title;
  EXPECT_EQ(stored.Status, c.expected_status) << c.title;
  // The row is also selected directly, so a change that reached just one of map and table fails
  // here, in the refused case too.
  std::vector<LibraryRecord> row;
  CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
  model_.SelectLibrary(db, "LocalID = ?", {int64_t{b.LocalID}}, row);
  // Given back before the next ASSERT, because a failed ASSERT leaves the function and would keep
  // the connection held.
  CConnectionPool::ReleaseLibraryConn();
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(Describe(row[0]), Describe(stored)) << c.title;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModifyLibraryCases,
    ::testing::Values(ModifyCase{"clash refused", "alpha", false, false, kLibraryNameExists, "Beta",
                                 2, 0},
                      ModifyCase{"clash renamed", "alpha", false, true, 1, "alpha1", 1, 2},
                      ModifyCase{"platform renamed is a local change", "ALPHA", true, true, 1,
                                 "ALPHA1", 1, 2},
                      ModifyCase{"own name in other case", "BETA", false, false, 1, "BETA", 1, 2},
                      ModifyCase{"platform without clash", "Gamma", true, false, 1, "Gamma", 2,
                                 0}));

// Count, IndexTime, LastUpdateVersion and FilePath survive a modify that passes 0 or an empty text
// for them, while Explain changes. A caller therefore cannot reset these four through
// ModifyLibrary.
TEST_F(LibraryFixture, ModifyKeepsCountersAndIndexTime) {
  LibraryRecord r = Lib("x");
  r.Count = 7;
  r.IndexTime = 99;
  r.LastUpdateVersion = 5;
  r.FilePath = "f";
  ASSERT_EQ(model_.AddLibrary(r, true, false), 1);
  LibraryRecord changed = r;
  changed.Count = 0;
  changed.IndexTime = 0;
  changed.LastUpdateVersion = 0;
  changed.FilePath = "";
  changed.Explain = "new";
  ASSERT_EQ(model_.ModifyLibrary(changed, true, false), 1);
  LibraryRecord stored;
  ASSERT_EQ(model_.GetLibrary(r.LocalID, stored), 0);
  EXPECT_EQ(stored.Explain, "new");
  EXPECT_EQ(stored.Count.load(), 7);
  EXPECT_EQ(stored.IndexTime, 99);
  EXPECT_EQ(stored.LastUpdateVersion, 5);
  EXPECT_EQ(stored.FilePath, "f");
  EXPECT_EQ(Describe(Rows()[0]), Describe(stored));
}

// An id without a row has to fail and leave no trace: the modify must not put 77 into the map, and
// UpdateLibraryID must not leave P pointing to it.
TEST_F(LibraryFixture, MissingRowsChangeNothing) {
  LibraryRecord ghost = Lib("ghost");
  ghost.LocalID = 77;
  EXPECT_EQ(model_.ModifyLibrary(ghost, false, false), kLibraryModifyFailed);
  EXPECT_FALSE(model_.IsLibraryExist(77));
  EXPECT_EQ(model_.UpdateLibraryID(77, "P"), kLibraryModifyFailed);
  EXPECT_EQ(model_.GetLocalIDByLibraryID("P"), kLibraryUnknownLibraryID);
  EXPECT_EQ(model_.UpdateLibraryStatus(77, 2, 4), kLibraryModifyFailed);
  EXPECT_EQ(model_.ModifyLibraryClass(77, 2), kLibraryModifyFailed);
  EXPECT_EQ(model_.DelLibrary(77), kLibraryDelFailed);
  EXPECT_EQ(model_.DelLibrary(std::string("P")), kLibraryDelFailed);
}

// Libraries without a platform id share the empty LibraryID, so a delete by empty id would match
// both rows here unless it is refused first.
TEST_F(LibraryFixture, EmptyLibraryIDDeletesNothing) {
  LibraryRecord a = Lib("a");
  LibraryRecord b = Lib("b");
  ASSERT_EQ(model_.AddLibrary(a, false, false), 1);
  ASSERT_EQ(model_.AddLibrary(b, false, false), 1);
  EXPECT_EQ(model_.DelLibrary(std::string()), kLibraryDelFailed);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Mapped().size(), 2u);
}

// One map leads from LocalID to the record, the other from LibraryID to LocalID. Whichever id a
// delete is given, it has to clear both entries, or a lookup would still resolve a library that is
// gone.
TEST_F(LibraryFixture, DeleteRemovesBothMapEntries) {
  LibraryRecord a = Lib("a", 1, 2, 0, "PA");
  LibraryRecord b = Lib("b", 1, 2, 0, "PB");
  ASSERT_EQ(model_.AddLibrary(a, true, false), 1);
  ASSERT_EQ(model_.AddLibrary(b, true, false), 1);
  EXPECT_EQ(model_.DelLibrary(a.LocalID), 1);
  EXPECT_FALSE(model_.IsLibraryExist(a.LocalID));
  EXPECT_EQ(model_.GetLocalIDByLibraryID("PA"), kLibraryUnknownLibraryID);
  EXPECT_EQ(model_.DelLibrary(std::string("PB")), 1);
  EXPECT_FALSE(model_.IsLibraryExist(b.LocalID));
  EXPECT_EQ(model_.GetLocalIDByLibraryID("PB"), kLibraryUnknownLibraryID);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(LibraryFixture, UpdateLibraryIDMapsTheNewIdOnly) {
  LibraryRecord r = Lib("a");
  ASSERT_EQ(model_.AddLibrary(r, false, false), 1);
  ASSERT_EQ(model_.UpdateLibraryID(r.LocalID, "P1"), 1);
  EXPECT_EQ(model_.GetLocalIDByLibraryID("P1"), r.LocalID);
  ASSERT_EQ(model_.UpdateLibraryID(r.LocalID, "P2"), 1);
  EXPECT_EQ(model_.GetLocalIDByLibraryID("P2"), r.LocalID);
  // The second id must remove the entry of the first, or P1 and P2 would both lead to the same
  // library.
  EXPECT_EQ(model_.GetLocalIDByLibraryID("P1"), kLibraryUnknownLibraryID);
  LibraryRecord stored;
  model_.GetLibrary(r.LocalID, stored);
  // Receiving a platform id moves the library from the 1 and 1 of a local add to 2 and 0.
  EXPECT_EQ(stored.SyncStatus, 2);
  EXPECT_EQ(stored.Status, 0);
}

TEST_F(LibraryFixture, QueriesFilterByStatusClassAndLanguage) {
  LibraryRecord own = Lib("own");
  LibraryRecord dropped = Lib("dropped", 1, 4, 4, "PD");
  LibraryRecord group = Lib("group", 2, 64, 0, "PG");
  LibraryRecord other = Lib("other", 1, 2, 0, "PO");
  other.SrcLangID = 1;
  other.TarLangID = 2;
  other.CateName = "law";
  for (LibraryRecord* r : {&own, &dropped, &group, &other}) ASSERT_EQ(Insert(*r), 1);
  ASSERT_EQ(model_.LoadLibraryList(), 0);

  std::vector<LibraryRecord> list;
  // Three of four, because the library with Status 4 is skipped. Leaving out the group as well
  // gives the 2 below.
  EXPECT_EQ(model_.GetAllLibrary(list), 3);
  list.clear();
  EXPECT_EQ(model_.GetNonGroupLibrary(list), 2);
  list.clear();
  // An empty category does not filter, and here the library with Status 4 is counted too, hence 4.
  EXPECT_EQ(model_.GetLibraryByLang("", 1, 2, list), 4);
  list.clear();
  // The library is stored with languages 1 and 2 but found by 2 and 1, so the pair matches in
  // either direction.
  EXPECT_EQ(model_.GetLibraryByLang("law", 2, 1, list), 1);
  EXPECT_EQ(list[0].LibraryName, "other");

  std::set<std::string> ids;
  // The mask 4 | 2 = 6 matches a class that shares a bit with it: 4 and 2 do, 32 and 64 do not.
  // Status 4 does not exclude PD.
  EXPECT_EQ(model_.GetLibraryIDsByClass(ids, 4 | 2, 1), 2);
  EXPECT_EQ(ids, (std::set<std::string>{"PD", "PO"}));

  EXPECT_EQ(model_.GetLibraryType(group.LocalID), 2);
  EXPECT_EQ(model_.GetLibraryClass(group.LocalID), 64);
  EXPECT_EQ(model_.GetLibraryCount(group.LocalID), 0);
  std::string library_id;
  EXPECT_EQ(model_.GetLibraryIDByLocalID(other.LocalID, library_id), 0);
  EXPECT_EQ(library_id, "PO");

  ts_testing::LogCapture log;
  EXPECT_EQ(model_.GetLibraryType(999), kLibraryNoType);
  EXPECT_EQ(model_.GetLibraryClass(999), kLibraryNoClass);
  EXPECT_EQ(model_.GetLibraryCount(999), kLibraryNoCount);
  EXPECT_EQ(model_.GetLibraryIDByLocalID(999, library_id), kLibraryNoLibraryID);
  int64_t version = 0;
  EXPECT_EQ(model_.GetLibraryLastUpdateVersion(999, version), kLibraryNoLastUpdateVersion);
  // Starts as a filled record to show that a failed GetLibrary resets its output, memory-only
  // fields included.
  LibraryRecord out = own;
  EXPECT_EQ(model_.GetLibrary(999, out), kLibraryNotInMemory);
  EXPECT_EQ(Describe(out, true), Describe(LibraryRecord(), true));
  EXPECT_TRUE(log.Contains("Library 999 has not library_type!"));
  EXPECT_TRUE(log.Contains("Library 999 has not library_class!"));
  EXPECT_TRUE(log.Contains("Library 999 has not count!"));
  EXPECT_TRUE(log.Contains("Library 999 has not library_id!"));
}

// Loading with a stored group refreshes it, so the platform is the loopback fake.
TEST_F(PlatformFixture, LoadSkipsDeletedRowsAndReadsTheGroup) {
  ts_testing::LogCapture log;
  // An empty table is no error: the load logs it and still answers 0.
  EXPECT_EQ(model_.LoadLibraryList(), 0);
  EXPECT_TRUE(log.Contains("There is no Library in SQLite!"));
  EXPECT_TRUE(Mapped().empty());

  std::filesystem::create_directory(dir_.Sub("conf"));
  std::ofstream(dir_.Sub("conf/group.config")) << "G7";
  LibraryRecord live = Lib("live", 1, 2, 0, "PL");
  LibraryRecord gone = Lib("gone", 1, 2, 16, "PX");
  ASSERT_EQ(Insert(live), 1);
  ASSERT_EQ(Insert(gone), 1);
  // Emptied so that whatever Mapped shows next was put there by the load.
  model_.ClearLibraryMaps();
  EXPECT_EQ(model_.LoadLibraryList(), 0);
  std::vector<LibraryRecord> mapped = Mapped();
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(Describe(mapped[0]), Describe(live));
  EXPECT_EQ(model_.GetLocalIDByLibraryID("PX"), kLibraryUnknownLibraryID);
  EXPECT_EQ(CModelSysSetting::Instance()->GetGroupID(), "G7");
}

// The times do not fit a signed 32-bit integer: cut to 32 bits, 1 << 33 and 1 << 40 would become 0
// and (1 << 31) + 5 would turn negative. The reload makes the values pass through the table before
// they are compared.
TEST_F(LibraryFixture, TimesAfter2038SurviveTheTable) {
  LibraryRecord r = Lib("late", 1, 2, 0, "PT");
  r.CreateTime = int64_t{1} << 33;
  r.SharedTime = (int64_t{1} << 31) + 5;
  r.IndexTime = int64_t{1} << 40;
  ASSERT_EQ(model_.AddLibrary(r, true, false), 1);
  model_.LoadLibraryList();
  LibraryRecord stored;
  ASSERT_EQ(model_.GetLibrary(r.LocalID, stored), 0);
  EXPECT_EQ(stored.CreateTime, int64_t{1} << 33);
  EXPECT_EQ(stored.SharedTime, (int64_t{1} << 31) + 5);
  EXPECT_EQ(stored.IndexTime, int64_t{1} << 40);
}

TEST_F(LibraryFixture, SelectBindsItsValues) {
  LibraryRecord r = Lib("it's", 1, 2, 0, "P'1");
  ASSERT_EQ(Insert(r), 1);
  std::vector<LibraryRecord> rows;
  CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
  EXPECT_EQ(model_.SelectLibrary(db, "LibraryID = ? and Status <> ?",
                                 {std::string("P'1"), int64_t{16}}, rows),
            1);
  // Bound as a value, this text is just a name that no row has. Pasted into the statement it would
  // end the quote and match the whole table.
  EXPECT_EQ(model_.SelectLibrary(db, "LibraryName = ?", {std::string("x' or 1=1 --")}, rows), 0);
  EXPECT_EQ(model_.SelectLibrary(db, "no such column = 1", {}, rows),
            SQLiteErrorToCode(SQLITE_ERROR));
  CConnectionPool::ReleaseLibraryConn();
  // SelectLibrary appends to the list, so the row of the first call is still there after an empty
  // result and a failed statement.
  EXPECT_EQ(rows.size(), 1u);
}

// A full database fails the add inside its transaction; the error comes back
// as a code, the transaction is closed and memory follows the table.
TEST_F(LibraryFixture, FullDatabaseGivesCodeAndKeepsMapsEqual) {
  CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
  ASSERT_NE(db, nullptr);
  const int pages = db->QueryScalar("PRAGMA page_count");
  // SQLite keeps this limit per connection and not in the file, so the test needs AddLibrary to be
  // given this same connection by the pool.
  db->QueryScalar("PRAGMA max_page_count = " + std::to_string(pages + 2));
  CConnectionPool::ReleaseLibraryConn();

  int rc = 1;
  // With 3000 characters in a record, two spare pages fill after a few adds, well before the limit
  // of 50. The first add has to fit, since the table must not be empty at the end.
  for (int i = 0; i < 50 && rc == 1; ++i) {
    LibraryRecord r = Lib("lib" + std::to_string(i));
    r.Explain = std::string(3000, 'x');
    rc = model_.AddLibrary(r, false, false);
  }
  EXPECT_EQ(rc, SQLiteErrorToCode(SQLITE_FULL));
  db = CConnectionPool::GetLibraryConn();
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->InTransaction());
  CConnectionPool::ReleaseLibraryConn();
  EXPECT_EQ(Rows().size(), Mapped().size());
  EXPECT_FALSE(Rows().empty());
}

struct ClassCase {
  int value;
  int expected;
};

// Types 1 to 6 map to one bit apiece, and 7 and 0 give 0. Going back, 32 wins over 4, 8 over 4 and
// 4 over 2, so 32 + 4 gives 1 and 4 + 2 gives 3. It is no full round trip: 16 and 1 come from
// types 5 and 6 but go back to 0.
TEST(LibraryClass, TypeToClassAndBack) {
  const ClassCase to_class[] = {{1, 32}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 1}, {7, 0}, {0, 0}};
  for (const ClassCase& c : to_class) EXPECT_EQ(CModelLibrary::LibTypeToClass(c.value), c.expected);
  const ClassCase to_type[] = {{32 + 4, 1}, {4 + 2, 3}, {64, 0}, {8 + 4, 4}, {2, 2},
                               {16, 0},     {1, 0},     {0, 0}};
  for (const ClassCase& c : to_type) EXPECT_EQ(CModelLibrary::LibClassToType(c.value), c.expected);
}

// Count is an atomic, which cannot be copied by default, so the record's copy constructor and
// assignment have to carry its value over themselves. A field forgotten there shows up in the
// Describe texts.
TEST(LibraryRecordCopy, CopiesEveryFieldWithTheCount) {
  LibraryRecord r;
  r.LocalID = 3;
  r.LibraryName = "n";
  r.Count = 41;
  r.Count.fetch_add(1);
  r.ServerCount = 9;
  r.LastSyncTime = 8;
  r.GroupLibType = 1;
  LibraryRecord copy = r;
  EXPECT_EQ(Describe(copy, true), Describe(r, true));
  EXPECT_EQ(copy.Count.load(), 42);
  LibraryRecord assigned;
  assigned = r;
  EXPECT_EQ(Describe(assigned, true), Describe(r, true));
}

}  // namespace
