/*
 * Checks the SQLite wrapper classes and GuardedSql: code mapping, exact exception texts, column
 * and row lookup, NULL defaults, and who holds a prepared statement after a move, a failed step, a
 * finalize or a close. The WrapperTest cases start from a two-row table in a database of their own
 * and capture exceptions through Thrown, which records a failure when nothing is thrown. The
 * wrapper throws exceptions that carry raw SQLite codes, while GuardedSql returns negative storage
 * codes, so both numberings appear in the expectations.
 */
#include "tessarin/model/cppsqlite3.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "tessarin/model/sql_guard.h"
#include "testing/temp_dir.h"

using tessarin::GuardedSql;

namespace {

struct CodeCase {
  int sqlite_code;
  int storage_code;
  const char* name;
};

class ErrorToCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ErrorToCodeTest, MapsCodeAndName) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(SQLiteErrorToCode(c.sqlite_code), c.storage_code);
  EXPECT_STREQ(SQLiteCodeName(c.sqlite_code), c.name);
}

// The samples from 0 to 25 follow -301 minus the code, so 19 gives -320. The row, done and wrapper
// codes sit outside that formula at -327 to -329, and 26, 27 and -1 share the fallback -330.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorToCodeTest,
                         ::testing::Values(CodeCase{0, -301, "SQLITE_OK"},
                                           CodeCase{1, -302, "SQLITE_ERROR"},
                                           CodeCase{5, -306, "SQLITE_BUSY"},
                                           CodeCase{19, -320, "SQLITE_CONSTRAINT"},
                                           CodeCase{25, -326, "SQLITE_RANGE"},
                                           CodeCase{26, -330, "UNKNOWN_ERROR"},
                                           CodeCase{27, -330, "UNKNOWN_ERROR"},
                                           CodeCase{100, -327, "SQLITE_ROW"},
                                           CodeCase{101, -328, "SQLITE_DONE"},
                                           CodeCase{1000, -329, "CPPSQLITE_ERROR"},
                                           CodeCase{-1, -330, "UNKNOWN_ERROR"}));

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(dir_.Sub("w.db"));
    db_.Execute("create table t (id integer primary key, Name text, n integer)");
    // The rows get ids 1 and 2, and row 2 has a NULL n. Later tests rely on both the ids and that
    // NULL.
    db_.Execute("insert into t (Name, n) values ('a', 1), ('b', NULL)");
  }

  // Declared before db_ because members are destroyed in reverse order: the database object goes
  // first, then the directory that holds its file.
  ts_testing::TempDir dir_;
  CppSQLite3DB db_;
};

// Runs `f` and returns the wrapper exception it throws.
template <typename F>
CppSQLite3Exception Thrown(F&& f) {
  try {
    f();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  // ADD_FAILURE lets the function go on to return a value, which FAIL would not allow. The caller
  // then compares against code 0 and an empty message.
  ADD_FAILURE() << "no exception";
  return CppSQLite3Exception(0, "");
}

TEST_F(WrapperTest, MissingTableMessage) {
  CppSQLite3Exception e = Thrown([&] { db_.Query("select * from nothere"); });
  EXPECT_EQ(e.Code(), 1);
  // The message is the code's name, a colon and SQLite's own text, while Code() keeps the raw 1
  // and not the storage code -302.
  EXPECT_EQ(e.Message(), "SQLITE_ERROR:no such table: nothere");
}

TEST_F(WrapperTest, WrapperMessages) {
  CppSQLite3DB closed;
  EXPECT_EQ(Thrown([&] { closed.Execute("select 1"); }).Message(),
            "CPPSQLITE_ERROR:Database not open");
  CppSQLite3Statement empty;
  EXPECT_EQ(Thrown([&] { empty.BindInt(1, 1); }).Message(),
            "CPPSQLITE_ERROR:nullptr Virtual Machine pointer");
  CppSQLite3Table no_table;
  EXPECT_EQ(Thrown([&] { no_table.RowCount(); }).Message(),
            "CPPSQLITE_ERROR:nullptr Results pointer");
  // Closing a closed database does nothing.
  closed.Close();
  closed.Close();
}

TEST_F(WrapperTest, QueryScalarOnEmptyResult) {
  // No row has id 99, so the form without a default has no value to return and throws. With a
  // default, the NULL in row 2 yields -7 instead.
  CppSQLite3Exception e = Thrown([&] { db_.QueryScalar("select n from t where id = 99"); });
  EXPECT_EQ(e.Code(), CPPSQLITE_ERROR);
  EXPECT_EQ(e.Message(), "CPPSQLITE_ERROR:Invalid scalar query");
  EXPECT_EQ(SQLiteErrorToCode(e.Code()), StorageError::kWrapper);
  EXPECT_EQ(db_.QueryScalar("select n from t where id = 2", -7), -7);
  EXPECT_EQ(db_.QueryScalar("select count(*) from t"), 2);
}

TEST_F(WrapperTest, ColumnLookupIsCaseSensitive) {
  CppSQLite3Query q = db_.Query("select id, Name, n from t order by id");
  EXPECT_EQ(q.ColumnIndex("Name"), 1);
  EXPECT_EQ(Thrown([&] { q.ColumnIndex("name"); }).Message(),
            "CPPSQLITE_ERROR:Invalid field name requested");
  EXPECT_EQ(Thrown([&] { q.ColumnIndex(""); }).Code(), CPPSQLITE_ERROR);
  // Three columns are selected, so the valid indexes are 0 to 2 and 3 is the first one past the
  // end.
  EXPECT_EQ(Thrown([&] { q.ColumnType(3); }).Message(),
            "CPPSQLITE_ERROR:Invalid field index requested");

  CppSQLite3Table table = db_.QueryTable("select id, Name, n from t order by id");
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.GetText("Name"), "a");
  EXPECT_EQ(Thrown([&] { table.GetText("NAME"); }).Message(),
            "CPPSQLITE_ERROR:Invalid field name requested");
  // A table starts on row 0, which is why "a" could be read above without SetRow. With two rows, 1
  // is the last valid index.
  table.SetRow(1);
  EXPECT_TRUE(table.IsNull("n"));
  EXPECT_EQ(table.GetInt("n", 42), 42);
  EXPECT_EQ(Thrown([&] { table.SetRow(2); }).Message(),
            "CPPSQLITE_ERROR:Invalid row index requested");
}

TEST_F(WrapperTest, BoundValuesAndNullDefaults) {
  CppSQLite3Statement ins = db_.Prepare("insert into t (Name, n) values (?, ?)");
  // The explicit length 3 keeps the embedded NUL. Binding or reading the value as a C string would
  // cut it to "x".
  ins.BindText(1, std::string("x\0y", 3));
  ins.BindInt64(2, int64_t{1} << 40);
  EXPECT_EQ(ins.Execute(), 1);

  CppSQLite3Statement sel = db_.Prepare("select Name, n from t where id = ?");
  // The insert above received id 3, after the two rows from SetUp.
  sel.BindInt(1, 3);
  CppSQLite3Query q = sel.Query();
  ASSERT_FALSE(q.AtEnd());
  EXPECT_EQ(q.GetText("Name"), std::string("x\0y", 3));
  EXPECT_EQ(q.GetInt64("n"), int64_t{1} << 40);
  q.NextRow();
  EXPECT_TRUE(q.AtEnd());

  CppSQLite3Query nulls = db_.Query("select Name, n, NULL as s from t where id = 2");
  EXPECT_EQ(nulls.GetInt("n", 5), 5);
  // Defaults must work for lookup by index as well as by name; index 1 is the NULL n.
  EXPECT_EQ(nulls.GetInt64(1, -1), -1);
  EXPECT_EQ(nulls.GetText("s", "dflt"), "dflt");
}

TEST_F(WrapperTest, MoveHandsTheStatementOver) {
  CppSQLite3Statement a = db_.Prepare("select 1");
  CppSQLite3Statement b = std::move(a);
  EXPECT_EQ(Thrown([&] { a.Query(); }).Message(),
            "CPPSQLITE_ERROR:nullptr Virtual Machine pointer");
  CppSQLite3Query q = b.Query();
  EXPECT_EQ(q.GetInt(0), 1);

  CppSQLite3Query first = db_.Query("select 2");
  CppSQLite3Query second = db_.Query("select 3");
  // The target already holds a live cursor here, unlike in the move construction above. It must
  // take over the row with 2 and leave the source without a statement.
  second = std::move(first);
  EXPECT_EQ(second.GetInt(0), 2);
  EXPECT_EQ(Thrown([&] { first.AtEnd(); }).Code(), CPPSQLITE_ERROR);
}

// Prepares cleanly and yields 1 for the first row. On the second, abs() of the smallest 64-bit
// integer has no positive counterpart, so SQLite fails during the step itself.
constexpr char kFailsOnSecondRow[] =
    "select case when x=2 then abs(-9223372036854775808) else x end "
    "from (select 1 as x union all select 2)";

// The second step raises an integer overflow; the cursor must give up the
// statement so that nothing finalizes it twice (ASan would report it).
TEST_F(WrapperTest, StepErrorThroughOwningCursor) {
  CppSQLite3Query q = db_.Query(kFailsOnSecondRow);
  // Query() has already stepped to the first row, so a value can be read before any NextRow().
  EXPECT_EQ(q.GetInt(0), 1);
  CppSQLite3Exception e = Thrown([&] { q.NextRow(); });
  EXPECT_EQ(e.Code(), SQLITE_ERROR);
  EXPECT_EQ(e.Message(), "SQLITE_ERROR:integer overflow");
  EXPECT_EQ(Thrown([&] { q.AtEnd(); }).Code(), CPPSQLITE_ERROR);
}

TEST_F(WrapperTest, StepErrorThroughStatementCursor) {
  CppSQLite3Statement stmt = db_.Prepare(kFailsOnSecondRow);
  {
    // This cursor borrows the statement from stmt, so a failed step must reset it and not finalize
    // it. The block ends the cursor before stmt is queried again.
    CppSQLite3Query q = stmt.Query();
    EXPECT_EQ(q.GetInt(0), 1);
    CppSQLite3Exception e = Thrown([&] { q.NextRow(); });
    EXPECT_EQ(e.Code(), SQLITE_ERROR);
    EXPECT_EQ(e.Message(), "SQLITE_ERROR:integer overflow");
  }
  // The statement is still its own and usable after the reset.
  CppSQLite3Query again = stmt.Query();
  EXPECT_EQ(again.GetInt(0), 1);
  stmt.Finalize();
  // A second Finalize must be harmless.
  stmt.Finalize();
}

TEST_F(WrapperTest, StatementExecuteErrorResets) {
  db_.Execute("create table u (k integer unique)");
  CppSQLite3Statement ins = db_.Prepare("insert into u values (?)");
  ins.BindInt(1, 7);
  EXPECT_EQ(ins.Execute(), 1);
  // The binding survives the first Execute, so this inserts 7 again and breaks the unique
  // constraint.
  CppSQLite3Exception e = Thrown([&] { ins.Execute(); });
  EXPECT_EQ(e.Code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(SQLiteErrorToCode(e.Code()), SQLiteErrorToCode(SQLITE_CONSTRAINT));
  // SQLite refuses to bind on a statement that has been stepped and not reset, so this succeeds
  // only if the failed Execute reset it.
  ins.BindInt(1, 8);
  EXPECT_EQ(ins.Execute(), 1);
}

TEST_F(WrapperTest, GuardRollsBackAnOpenTransaction) {
  int rc = GuardedSql(&db_, [&] {
    db_.Execute("begin EXCLUSIVE transaction;");
    db_.Execute("insert into t (Name) values ('c')");
    // Fails after one insert has succeeded inside the transaction. The rollback has to remove 'c',
    // which brings the count back to 2.
    db_.Execute("insert into nothere values (1)");
    return 1;
  });
  EXPECT_EQ(rc, SQLiteErrorToCode(SQLITE_ERROR));
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(db_.QueryScalar("select count(*) from t"), 2);
  // Without a transaction there is nothing to roll back and no error from it.
  EXPECT_EQ(GuardedSql(&db_, [&] { return db_.QueryScalar("select n from t where id = 9"); }),
            StorageError::kWrapper);
}

TEST_F(WrapperTest, ReusedStatementStartsWithoutBindings) {
  {
    CppSQLite3Statement s = db_.Prepare("select ? is null");
    s.BindInt(1, 5);
    EXPECT_EQ(s.Query().GetInt(0), 0);
  }
  // The SQL text is the same as in the block above, so a statement kept for reuse may come back
  // here. An unbound parameter is NULL in SQLite, so 1 proves that the earlier 5 is gone.
  CppSQLite3Statement again = db_.Prepare("select ? is null");
  EXPECT_EQ(again.Query().GetInt(0), 1);
  // A statement given back after a failed step is usable again.
  {
    CppSQLite3Statement ins = db_.Prepare("insert into t (id) values (?)");
    ins.BindInt(1, 1);
    EXPECT_EQ(Thrown([&] { ins.Execute(); }).Code(), SQLITE_CONSTRAINT);
  }
  CppSQLite3Statement ins = db_.Prepare("insert into t (id) values (?)");
  ins.BindInt(1, 10);
  EXPECT_EQ(ins.Execute(), 1);
}

TEST_F(WrapperTest, CloseWaitsForStatementsInUse) {
  { CppSQLite3Statement idle = db_.Prepare("select 1"); }
  CppSQLite3Statement busy = db_.Prepare("select 2");
  // Only the statement still held blocks closing; the idle one was given back at the end of its
  // block. A refused Close must leave the database open, so that it can be retried after Finalize.
  EXPECT_EQ(Thrown([&] { db_.Close(); }).Message(), "CPPSQLITE_ERROR:Unable to close database");
  EXPECT_TRUE(db_.IsOpen());
  busy.Finalize();
  db_.Close();
  EXPECT_FALSE(db_.IsOpen());
}

TEST(WrapperOpen, OpenFailureLeavesObjectClosed) {
  CppSQLite3DB db;
  try {
    // The parent folder does not exist, so SQLite cannot create the file.
    db.Open("/nonexistent-folder/x/y.db");
    FAIL() << "open succeeded";
  } catch (const CppSQLite3Exception& e) {
    EXPECT_EQ(e.Code(), SQLITE_CANTOPEN);
  }
  EXPECT_FALSE(db.IsOpen());
}

}  // namespace
