// The column maps against the tables that SQLite actually holds, and the
// library modify against the fields it must keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarin/model/corpus_row.h"
#include "tessarin/model/corpus_schema.h"
#include "tessarin/model/library_row.h"
#include "tessarin/model/library_schema.h"
#include "tessarin/model/tests/library_fixture.h"

namespace {

using model_test::Describe;
using model_test::Lib;
using model_test::LibraryFixture;
using ts_testing::TempDir;

struct TableColumn {
  std::string name, type, dflt;
  bool pk;
};

std::vector<TableColumn> TableInfo(CppSQLite3DB& db, const std::string& table) {
  std::vector<TableColumn> columns;
  for (CppSQLite3Query q = db.Query("PRAGMA table_info(" + table + ")"); !q.AtEnd(); q.NextRow())
    columns.push_back(
        {q.GetText("name"), q.GetText("type"), q.GetText("dflt_value"), q.GetInt("pk") != 0});
  return columns;
}

// The table's columns come in the map's order, each with the type and
// default that the map states for it.
template <typename Record>
void ExpectTableFollowsMap(CppSQLite3DB& db, const std::string& table,
                           std::span<const tessarin::column_map::Column<Record>> map) {
  const std::vector<TableColumn> columns = TableInfo(db, table);
  // Must stop the check on a mismatch, since the loop below indexes `columns` by the map's
  // positions.
  ASSERT_EQ(columns.size(), map.size()) << table;
  for (size_t i = 0; i < map.size(); ++i) {
    const TableColumn& c = columns[i];
    const std::string sql = map[i].sql;
    EXPECT_EQ(c.name, map[i].name) << table << " column " << i;
    // rfind from position 0 tests for a prefix. The added space makes the whole type match, so
    // "INTEGER" fits "INTEGER DEFAULT 0" but no longer type name.
    EXPECT_EQ(sql.rfind(c.type + " ", 0), 0u) << c.name << ": " << sql;
    // The map's first column, and no other, is the primary key.
    EXPECT_EQ(c.pk, i == 0) << c.name;
    // The default is the word after " DEFAULT ", which is 9 characters long. In "TEXT DEFAULT ''
    // COLLATE NOCASE" it is found at 4, and the text from 13 up to the space at 15 gives ''.
    // Without a following space the length is huge and substr stops at the end of the text.
    const size_t dflt = sql.find(" DEFAULT ");
    const std::string stated =
        dflt == std::string::npos ? "" : sql.substr(dflt + 9, sql.find(' ', dflt + 9) - dflt - 9);
    EXPECT_EQ(c.dflt, stated) << c.name << ": " << sql;
  }
}

TEST(ColumnMap, TablesFollowTheirMaps) {
  TempDir dir;
  CppSQLite3DB library, entries;
  library.Open(dir.Sub("lib.qvdb"));
  entries.Open(dir.Sub("term.qvdb"));
  tessarin::CreateLibraryTables(&library);
  tessarin::CreateCorpusTables(&entries);
  ExpectTableFollowsMap(library, "Library", tessarin::LibraryColumns());
  ExpectTableFollowsMap(entries, "SyncData", tessarin::CorpusColumns());
}

// Every field with its own value, so that a field written or kept wrongly
// shows in the comparison.
LibraryRecord Distinct(int base) {
  LibraryRecord r;
  // The counter runs on through numbers and texts alike: base 100 gives LibraryID "t100",
  // LibraryName "t101" and SrcLangID 102. One record uses 30 values, so bases 100 and 500 do not
  // overlap.
  int n = base;
  auto text = [&] { return "t" + std::to_string(n++); };
  r.LibraryID = text();
  r.LibraryName = text();
  r.SrcLangID = n++;
  r.TarLangID = n++;
  r.Labels = text();
  r.Explain = text();
  r.OwnerType = n++;
  r.OwnerID = text();
  r.CreatorID = text();
  r.CreateTime = n++;
  r.LastModifyUserID = text();
  r.LastModifyTime = n++;
  r.Shared = n++;
  r.SharedTime = n++;
  r.SharedHot = n++;
  r.SharedScore = n++;
  r.DeleteTime = n++;
  r.RecoverTime = n++;
  r.CollectTime = n++;
  r.LibraryType = 1;
  r.LibraryClass = 2;
  r.Version = n++;
  r.SyncStatus = n++;
  r.Status = n++;
  r.LastUpdateVersion = n++;
  r.FailReason = n++;
  r.FilePath = text();
  r.ManagerUserID = text();
  r.Count = n++;
  r.CateName = text();
  r.PrivateMemo = text();
  r.IndexTime = n++;
  return r;
}

TEST_F(LibraryFixture, ModifyWritesThePlatformFieldsAndKeepsTheRest) {
  LibraryRecord original = Distinct(100);
  ASSERT_EQ(Insert(original), 1);
  LibraryRecord change = Distinct(500);
  // Both records need the same LocalID, by which the modify finds its row.
  change.LocalID = original.LocalID;
  CppSQLite3DB* db = CConnectionPool::GetLibraryConn();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(model_.ModifyLibrary(db, change), 1);
  // The pool lends one library connection at a time, so it is given back before the results are
  // read.
  CConnectionPool::ReleaseLibraryConn();

  // Starts from the change and takes back the eight fields that a modify must leave alone.
  // FilePath, for example, is "t524" in the change but has to stay the original's.
  LibraryRecord expected = change;
  expected.DeleteTime = original.DeleteTime;
  expected.RecoverTime = original.RecoverTime;
  expected.CollectTime = original.CollectTime;
  expected.LastUpdateVersion = original.LastUpdateVersion;
  expected.FailReason = original.FailReason;
  expected.FilePath = original.FilePath;
  expected.Count = original.Count;
  expected.IndexTime = original.IndexTime;
  const std::vector<LibraryRecord> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Describe(rows[0]), Describe(expected));
  // The record the model itself hands out must have kept the same fields as the table row.
  LibraryRecord mapped;
  ASSERT_EQ(model_.GetLibrary(original.LocalID, mapped), 0);
  EXPECT_EQ(Describe(mapped), Describe(expected));
}

}  // namespace
