/*
 * Checks how the connection pools prepare a user's database files, lend and take back connections,
 * and bring a schema to the current version. The PoolTest cases share the static CConnectionPool,
 * so their fixture closes it before and after each case, and each works in its own temporary
 * folder. Many of them call InitialIn, close the pool, change files on disk and call InitialIn
 * again to see what was kept or replaced. Other cases use a CCorpusConnection of their own or open
 * a database directly. The sqlite3 shell and Python 3 must be installed.
 */
#include "tessarin/model/connection_pool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tessarin/model/corpus_connection.h"
#include "tessarin/model/model_corpus.h"
#include "tessarin/model/model_library.h"
#include "tessarin/model/schema_version.h"
#include "tessarin/model/tests/test_support.h"
#include "tessarin/model/user_key.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

using tessarin::MakeUserKey;
using tessarin::ReadLocalVersion;

namespace {

using model_test::FileExists;
using model_test::RunCommand;
using model_test::ShellQuote;
using ts_testing::TempDir;

struct KeyCase {
  const char* text;
  const char* key;
};

class UserKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(UserKeyTest, MatchesFixture) { EXPECT_EQ(MakeUserKey(GetParam().text), GetParam().key); }

// The keys have 39 and 38 digits instead of 40, since a word of the digest is written without its
// leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, UserKeyTest,
    ::testing::Values(KeyCase{"10086QVTessarin", "178a2e596a8ff8f95fa6284fce098b29fd1e19c"},
                      KeyCase{"19QVTessarin", "79b573e8224fc7d832b7ce1e7d7c03322579b8"}));

// Debian's Python computes the same key independently.
TEST(UserKey, AgreesWithPythonHashlib) {
  // Includes an empty text and one outside ASCII, which the script hashes by its UTF-8 bytes.
  const std::vector<std::string> texts = {"10086QVTessarin", "19QVTessarin", "", "abcQVTessarin",
                                          "ABCQVTessarin", "用户QVTessarin"};
  for (const std::string& text : texts) {
    // The key is the SHA-1 of the text written twice, printed as five big-endian 32-bit words in
    // unpadded hex: a word of 0x0000002a adds just "2a". The empty `end` keeps a newline out of
    // the output, which is compared whole.
    std::string script =
        "import hashlib,struct,sys\n"
        "t=sys.argv[1].encode('utf-8')\n"
        "d=hashlib.sha1(t+t).digest()\n"
        "print(''.join('%x'%w for w in struct.unpack('>5I',d)),end='')\n";
    int status = -1;
    std::string out = RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                                     ShellQuote(text),
                                 &status);
    // A script that could not run ends the test here and is not mistaken for a wrong key.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(MakeUserKey(text), out) << text;
  }
  // Letter case makes a different user.
  EXPECT_NE(MakeUserKey("abcQVTessarin"), MakeUserKey("ABCQVTessarin"));
}

// This text and the key below are the first pair of the fixtures above; the key is what the user's
// file names begin with.
constexpr char kKeyText[] = "10086QVTessarin";
constexpr char kUserKey[] = "178a2e596a8ff8f95fa6284fce098b29fd1e19c";

class PoolTest : public ::testing::Test {
 protected:
  // The pool is static, so connections left by an earlier test would otherwise still be in it.
  void SetUp() override { CConnectionPool::CloseAllConn(); }
  void TearDown() override {
    CConnectionPool::CloseAllConn();
    // A test's sleeper may refer to that test's local variables, so it must not outlive the test.
    CConnectionPool::SetSleeper(nullptr);
  }

  std::string File(const std::string& key, const char* ending) const {
    return dir_.Sub(key + ending);
  }
  // Runs the sqlite3 command-line shell on a file.
  static std::string Sql(const std::string& file, const std::string& sql) {
    // The shell opens the file by its path on a connection of its own, so it shows what the file
    // holds now, whatever the pool has open. Its output ends in a newline, hence "1\n" in the
    // comparisons.
    return RunCommand("sqlite3 " + ShellQuote(file) + " " + ShellQuote(sql));
  }
  // The table must be empty beforehand: a count of 1 now makes a later 0 prove that the file was
  // replaced. A failed ASSERT leaves only this helper, and the calling test goes on.
  void PutMarker(const std::string& file) {
    Sql(file, "insert into SyncData (Source) values ('marker')");
    ASSERT_EQ(Sql(file, "select count(*) from SyncData"), "1\n");
  }
  // Takes connections until the getter gives null, with 100 as the limit for a pool that never
  // runs dry. The result is the size of `taken`, including what it held before the call, and the
  // caller has to give the connections back.
  static int TakeAll(CppSQLite3DB* (*get)(), std::vector<CppSQLite3DB*>& taken) {
    for (int i = 0; i < 100; ++i) {
      CppSQLite3DB* db = get();
      if (!db) break;
      taken.push_back(db);
    }
    return static_cast<int>(taken.size());
  }

  TempDir dir_;
};

TEST_F(PoolTest, EmptyFolderYieldsSixFilesAndPools) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 3);
  // Two keys with three endings each make the six files: the templates under "Zelk" and the user's
  // own.
  for (const std::string& key : {std::string("Zelk"), std::string(kUserKey)}) {
    for (const char* ending : {".qvdb", "_Term.qvdb", "_Sent.qvdb"})
      EXPECT_TRUE(FileExists(File(key, ending))) << key << ending;
  }
  std::vector<CppSQLite3DB*> term, sent;
  EXPECT_EQ(TakeAll(&CConnectionPool::GetTermConn, term), 3);
  EXPECT_EQ(TakeAll(&CConnectionPool::GetSentConn, sent), 3);
  for (CppSQLite3DB* db : term) {
    EXPECT_EQ(ReadLocalVersion(db), 1);
    CConnectionPool::ReleaseTermConn(db);
  }
  for (CppSQLite3DB* db : sent) CConnectionPool::ReleaseSentConn(db);
  // The library has a single connection, which is why its release takes no argument.
  CppSQLite3DB* lib = CConnectionPool::GetLibraryConn();
  ASSERT_NE(lib, nullptr);
  // The count also needs the table to exist; a file without a schema would throw here.
  EXPECT_EQ(lib->QueryScalar("select count(*) from Library"), 0);
  CConnectionPool::ReleaseLibraryConn();
}

TEST_F(PoolTest, DeletedLibraryTemplateRenewsEntryTemplates) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  // The pool is closed before the shell writes to the files or one of them is removed.
  CConnectionPool::CloseAllConn();
  PutMarker(File("Zelk", "_Term.qvdb"));
  PutMarker(File("Zelk", "_Sent.qvdb"));
  // Only the library template goes. The entry templates are still there with their markers, so the
  // zero counts below can come only from files made anew.
  std::filesystem::remove(File("Zelk", ".qvdb"));

  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  EXPECT_TRUE(FileExists(File("Zelk", ".qvdb")));
  EXPECT_EQ(Sql(File("Zelk", "_Term.qvdb"), "select count(*) from SyncData"), "0\n");
  EXPECT_EQ(Sql(File("Zelk", "_Sent.qvdb"), "select count(*) from SyncData"), "0\n");
}

TEST_F(PoolTest, MissingUserLibraryReplacesEntryFiles) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  CConnectionPool::CloseAllConn();
  const std::string term = File(kUserKey, "_Term.qvdb");
  PutMarker(term);
  PutMarker(File(kUserKey, "_Sent.qvdb"));

  // A connection still open on the old file must keep reading its own data.
  CppSQLite3DB old;
  // Opened before the replacement, this connection belongs to the file that holds the marker.
  old.Open(term);
  std::filesystem::remove(File(kUserKey, ".qvdb"));
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);

  EXPECT_EQ(Sql(term, "select count(*) from SyncData"), "0\n");
  EXPECT_EQ(Sql(File(kUserKey, "_Sent.qvdb"), "select count(*) from SyncData"), "0\n");
  // The shell already finds the new, empty file under the same path while this connection still
  // sees its one row. That works only if the file is exchanged for another one; overwriting it in
  // place would change the data under the open connection.
  EXPECT_EQ(old.QueryScalar("select count(*) from SyncData"), 1);
  EXPECT_EQ(old.QueryTable("PRAGMA integrity_check").GetText("integrity_check"), "ok");
}

TEST_F(PoolTest, MissingEntryFileIsCopiedAlone) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  CppSQLite3DB* lib = CConnectionPool::GetLibraryConn();
  ASSERT_NE(lib, nullptr);
  // This row and the marker in the sentence file show below that neither file was touched when the
  // term file was restored.
  lib->Execute("insert into Library (LibraryName) values ('kept')");
  CConnectionPool::ReleaseLibraryConn();
  CConnectionPool::CloseAllConn();
  PutMarker(File(kUserKey, "_Sent.qvdb"));
  std::filesystem::remove(File(kUserKey, "_Term.qvdb"));

  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  EXPECT_TRUE(FileExists(File(kUserKey, "_Term.qvdb")));
  EXPECT_EQ(Sql(File(kUserKey, "_Sent.qvdb"), "select count(*) from SyncData"), "1\n");
  EXPECT_EQ(Sql(File(kUserKey, ".qvdb"), "select count(*) from Library"), "1\n");
}

// A user file that is no database is left as it is, and every use of it
// answers with a storage code.
TEST_F(PoolTest, FileThatIsNoDatabaseIsKeptAndAnswersWithACode) {
  // Filled with one letter, the file lacks the header by which SQLite recognises a database.
  const std::string garbage(8192, 'g');
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  CConnectionPool::CloseAllConn();
  // The sentence file is left intact, so the test can also show that one bad file does not empty
  // the other pool.
  for (const char* ending : {".qvdb", "_Term.qvdb"}) {
    std::ofstream out(File(kUserKey, ending), std::ios::binary | std::ios::trunc);
    out << garbage;
  }
  ts_testing::LogCapture log;
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  // 26 is SQLite's code for a file that is not a database. It lies just past the named range 0 to
  // 25, so its name is UNKNOWN_ERROR and its storage code is kOther, -330.
  EXPECT_TRUE(log.Contains("Initial CLibraryConnecttion failed! Errmsg=26:UNKNOWN_ERROR:"));
  EXPECT_TRUE(log.Contains("Initial CCorpusConnection failed! Errmsg=26:UNKNOWN_ERROR:"));

  CModelLibrary model;
  EXPECT_EQ(model.LoadLibraryList(), StorageError::kOther);
  // The entry file does not even open: its pool stays empty (-200 for the
  // entry operations), while the good sentence file has its connection.
  EXPECT_EQ(CConnectionPool::GetTermConn(), nullptr);
  CppSQLite3DB* sent = CConnectionPool::GetSentConn();
  EXPECT_NE(sent, nullptr);
  CConnectionPool::ReleaseSentConn(sent);
  // Closed before the files are read back, so that closing is covered by the comparison as well.
  CConnectionPool::CloseAllConn();
  for (const char* ending : {".qvdb", "_Term.qvdb"}) {
    std::ifstream in(File(kUserKey, ending), std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage) << ending;
  }
}

TEST_F(PoolTest, ZeroConnectionsGiveOne) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 0);
  std::vector<CppSQLite3DB*> term;
  EXPECT_EQ(TakeAll(&CConnectionPool::GetTermConn, term), 1);
  for (CppSQLite3DB* db : term) CConnectionPool::ReleaseTermConn(db);
}

TEST_F(PoolTest, ExhaustedPoolAnswersAtOnce) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 2);
  std::vector<CppSQLite3DB*> term;
  ASSERT_EQ(TakeAll(&CConnectionPool::GetTermConn, term), 2);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CConnectionPool::GetTermConn(), nullptr);
  // The short limit tells this pool from the library connection, whose getter pauses up to ten
  // times before it gives up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  // First in, first out: the connections come back in rotation.
  CConnectionPool::ReleaseTermConn(term[1]);
  CConnectionPool::ReleaseTermConn(term[0]);
  // They were given back in the order 1, 0 and must come out in that order; a pool that handed out
  // the latest return first would give term[0].
  EXPECT_EQ(CConnectionPool::GetTermConn(), term[1]);
  EXPECT_EQ(CConnectionPool::GetTermConn(), term[0]);
  CConnectionPool::ReleaseTermConn(term[0]);
  CConnectionPool::ReleaseTermConn(term[1]);
}

TEST_F(PoolTest, HeldLibraryConnectionGivesNullAfterTenPauses) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  std::vector<std::chrono::milliseconds> pauses;
  // Replaces the real wait: the test loses no time, and each pause is recorded with its length.
  // The lambda holds a reference to `pauses`, and TearDown removes it.
  CConnectionPool::SetSleeper([&](std::chrono::milliseconds ms) { pauses.push_back(ms); });
  ASSERT_NE(CConnectionPool::GetLibraryConn(), nullptr);
  EXPECT_EQ(CConnectionPool::GetLibraryConn(), nullptr);
  // Ten pauses of 100 ms each, so a caller waits about one second before it gets null.
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(100)));
  CConnectionPool::ReleaseLibraryConn();
  // Cleared so that the next check sees only the pauses of a get on a free connection, which has
  // none.
  pauses.clear();
  EXPECT_NE(CConnectionPool::GetLibraryConn(), nullptr);
  EXPECT_TRUE(pauses.empty());
  CConnectionPool::ReleaseLibraryConn();
}

// The same case with the real sleeper, which shows that the default one does wait.
TEST_F(PoolTest, HeldLibraryConnectionGivesNullAfterAboutASecond) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  ASSERT_NE(CConnectionPool::GetLibraryConn(), nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CConnectionPool::GetLibraryConn(), nullptr);
  auto waited = std::chrono::steady_clock::now() - start;
  // The nominal wait is 10 times 100 ms. The upper bound is wide enough for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::milliseconds(5000));
  CConnectionPool::ReleaseLibraryConn();
}

// A connection out of its pool while the pool was closed must not serve the
// next user's pool, where it would write into the previous user's file.
TEST(CorpusConnection, ConnectionOfClosedPoolIsNotPooledAgain) {
  TempDir dir;
  CCorpusConnection pool;
  pool.Initial(dir.Sub("a.qvdb"), 2);
  CppSQLite3DB* stale = pool.GetConn();
  ASSERT_NE(stale, nullptr);
  // Closed while `stale` is still out, so the pool must recognise that connection when it comes
  // back later.
  pool.CloseAll();
  pool.Initial(dir.Sub("b.qvdb"), 2);
  pool.ReleaseConn(stale);
  // The two connections to b.qvdb and no third; a pool that took `stale` back would count 3.
  EXPECT_EQ(pool.PooledCount(), 2u);
  std::vector<CppSQLite3DB*> taken;
  // One try more than the pool should hold, so a wrongly pooled connection would be taken too.
  // Each connection taken writes a row, and the row counts of the two files then show where it
  // went.
  for (int i = 0; i < 3; ++i) {
    CppSQLite3DB* db = pool.GetConn();
    if (!db) break;
    db->Execute("insert into SyncData (Source) values ('x')");
    taken.push_back(db);
  }
  EXPECT_EQ(taken.size(), 2u);
  for (CppSQLite3DB* db : taken) pool.ReleaseConn(db);
  CppSQLite3DB check;
  check.Open(dir.Sub("a.qvdb"));
  EXPECT_EQ(check.QueryScalar("select count(*) from SyncData"), 0);
  check.Open(dir.Sub("b.qvdb"));
  EXPECT_EQ(check.QueryScalar("select count(*) from SyncData"), 2);
}

// The parameter is the version found in the file before the pool opens it.
class VersionUpgradeTest : public ::testing::TestWithParam<int> {};

// A database of another version gets its tables completed and version 1;
// its rows stay.
TEST_P(VersionUpgradeTest, KeepsRows) {
  TempDir dir;
  const std::string file = dir.Sub("e.qvdb");
  {
    // The block ends this direct connection before the pool opens the same file.
    CppSQLite3DB db;
    db.Open(file);
    CModelCorpus::CreateTable(&db);
    db.Execute("insert into SyncData (Source) values ('old')");
    // With one index gone, the count of six below proves that the missing parts of the schema are
    // created again.
    db.Execute("DROP INDEX index_serverid");
    db.Execute("update LocalVersion set DBVersion = " + std::to_string(GetParam()));
  }
  CCorpusConnection pool;
  pool.Initial(file, 1);
  CppSQLite3DB* db = pool.GetConn();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->QueryScalar("select count(*) from LocalVersion"), 1);
  EXPECT_EQ(ReadLocalVersion(db), 1);
  EXPECT_EQ(db->QueryScalar("select count(*) from SyncData where Source = 'old'"), 1);
  // An INTEGER PRIMARY KEY makes no index of its own, so these are just the six named ones that
  // SchemasAsTheShellSeesThem lists.
  EXPECT_EQ(db->QueryScalar("select count(*) from sqlite_master where type = 'index'"), 6);
  pool.ReleaseConn(db);
}

// One version below and one above kLocalDBVersion, which is 1: a newer file is treated like an
// older one.
INSTANTIATE_TEST_SUITE_P(Versions, VersionUpgradeTest, ::testing::Values(0, 2));

// The library file's counterpart to KeepsRows, here through the whole InitialIn; the row must
// survive while version 2 becomes 1.
TEST_F(PoolTest, LibraryVersionUpgradeKeepsRows) {
  const std::string file = File(kUserKey, ".qvdb");
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  CConnectionPool::CloseAllConn();
  Sql(file, "insert into Library (LibraryName) values ('old'); update LocalVersion set DBVersion = 2");
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  EXPECT_EQ(Sql(file, "select DBVersion from LocalVersion"), "1\n");
  EXPECT_EQ(Sql(file, "select LibraryName from Library"), "old\n");
}

// The layouts as the sqlite3 shell reports them: name|type|default|pk.
const char kSyncDataColumns[] =
    "LocalID|INTEGER||1\n"
    "ServerID|VARCHAR(40)|''|0\n"
    "LibraryLocalID|INTEGER|0|0\n"
    "Source|TEXT|''|0\n"
    "Target|TEXT|''|0\n"
    "Level|INTEGER|0|0\n"
    "ExtInfo|VARCHAR(40)|''|0\n"
    "CreatorID|VARCHAR(40)|''|0\n"
    "CreateTime|INTEGER|0|0\n"
    "LastModifyUserID|VARCHAR(40)|''|0\n"
    "LastModifyTime|INTEGER|0|0\n"
    "CheckUserID|VARCHAR(40)|''|0\n"
    "CheckTime|INTEGER|0|0\n"
    "DeleteTime|INTEGER|0|0\n"
    "RecoverTime|INTEGER|0|0\n"
    "Version|INTEGER|0|0\n"
    "SyncStatus|INTEGER|1|0\n"
    "Status|INTEGER|1|0\n"
    "FailReason|INTEGER|0|0\n"
    "LocalModifyTime|INTEGER|0|0\n";

// An empty third field means that the column has no default, as for LocalID and LibraryName, while
// '' is a stated default of an empty text.
const char kLibraryColumns[] =
    "LocalID|INTEGER||1\n"
    "LibraryID|VARCHAR(40)|''|0\n"
    "LibraryName|VARCHAR(40)||0\n"
    "SrcLangID|INTEGER|2|0\n"
    "TarLangID|INTEGER|1|0\n"
    "Labels|VARCHAR(40)|''|0\n"
    "Explain|VARCHAR(40)|''|0\n"
    "OwnerType|INTEGER|1|0\n"
    "OwnerID|VARCHAR(40)|''|0\n"
    "CreatorID|VARCHAR(40)|''|0\n"
    "CreateTime|INTEGER|0|0\n"
    "LastModifyUserID|VARCHAR(40)|''|0\n"
    "LastModifyTime|INTEGER|0|0\n"
    "Shared|INTEGER|0|0\n"
    "SharedTime|INTEGER|0|0\n"
    "SharedHot|INTEGER|0|0\n"
    "SharedScore|INTEGER|0|0\n"
    "DeleteTime|INTEGER|0|0\n"
    "RecoverTime|INTEGER|0|0\n"
    "CollectTime|INTEGER|0|0\n"
    "LibraryType|INTEGER|1|0\n"
    "LibraryClass|INTEGER|1|0\n"
    "Version|INTEGER|0|0\n"
    "SyncStatus|INTEGER|1|0\n"
    "Status|INTEGER|1|0\n"
    "LastUpdateVersion|INTEGER|0|0\n"
    "FailReason|INTEGER|0|0\n"
    "FilePath|VARCHAR(40)|''|0\n"
    "ManagerUserID|VARCHAR(40)|''|0\n"
    "Count|INTEGER|0|0\n"
    "CateName|VARCHAR(40)|''|0\n"
    "PrivateMemo|VARCHAR(40)|''|0\n"
    "IndexTime|INTEGER|0|0\n";

TEST_F(PoolTest, SchemasAsTheShellSeesThem) {
  CConnectionPool::InitialIn(dir_.path(), kKeyText, 1);
  CConnectionPool::CloseAllConn();
  const std::string columns = "select name, type, dflt_value, pk from pragma_table_info";
  for (const char* ending : {"_Term.qvdb", "_Sent.qvdb"}) {
    for (const std::string& key : {std::string("Zelk"), std::string(kUserKey)}) {
      const std::string file = File(key, ending);
      EXPECT_EQ(Sql(file, columns + "('SyncData')"), kSyncDataColumns) << file;
      // Sorted by name, so the order in which the indexes were created does not matter.
      EXPECT_EQ(Sql(file, "select name from pragma_index_list('SyncData') order by name"),
                "index_libid_localmtime\nindex_libid_src\nindex_libid_syncstatus\n"
                "index_librarylocalid\nindex_localid\nindex_serverid\n");
      // Restricted to key columns, because index_xinfo also lists the rowid that SQLite adds to
      // each entry.
      EXPECT_EQ(Sql(file, "select name, coll from pragma_index_xinfo('index_libid_src') "
                          "where key = 1"),
                "LibraryLocalID|BINARY\nSource|NOCASE\n");
      // table_info does not report a column's collation, so it is looked up in the stored CREATE
      // statement. Inside the SQL literal the four quotes stand for the two of an empty default.
      EXPECT_EQ(Sql(file, "select count(*) from sqlite_master where name = 'SyncData' and "
                          "sql like '%Target TEXT DEFAULT '''' COLLATE NOCASE%'"),
                "1\n");
      EXPECT_EQ(Sql(file, "select DBVersion from LocalVersion"), "1\n");
      EXPECT_EQ(Sql(file, "PRAGMA integrity_check"), "ok\n");
    }
  }
  for (const std::string& key : {std::string("Zelk"), std::string(kUserKey)}) {
    const std::string file = File(key, ".qvdb");
    EXPECT_EQ(Sql(file, columns + "('Library')"), kLibraryColumns) << file;
    EXPECT_EQ(Sql(file, "select name from pragma_index_list('Library') order by name"),
              "index_libraryid\nindex_libraryname\nindex_librarysyncstatus\nindex_localid\n");
    // LibraryName is indexed without regard to ASCII letter case, like Source in the entry files.
    EXPECT_EQ(Sql(file, "select name, coll from pragma_index_xinfo('index_libraryname') "
                        "where key = 1"),
              "LibraryName|NOCASE\n");
    EXPECT_EQ(Sql(file, "select DBVersion from LocalVersion"), "1\n");
    EXPECT_EQ(Sql(file, "PRAGMA integrity_check"), "ok\n");
  }
}

TEST(CreateTable, TwiceLeavesOneVersionRow) {
  TempDir dir;
  CppSQLite3DB db;
  db.Open(dir.Sub("x.qvdb"));
  CModelCorpus::CreateTable(&db);
  // The second run meets existing tables and a version row; WriteLocalVersion deletes that row
  // before it inserts its own, so the count stays 1.
  CModelCorpus::CreateTable(&db);
  EXPECT_EQ(db.QueryScalar("select count(*) from LocalVersion"), 1);
  EXPECT_EQ(db.QueryScalar("select count(*) from SyncData"), 0);
}

TEST(CreateTable, FailureIsLoggedAndLeavesVersionUnset) {
  TempDir dir;
  CppSQLite3DB db;
  db.Open(dir.Sub("x.qvdb"));
  // Makes the following writes on this connection fail with SQLITE_READONLY, with no need to
  // change file permissions.
  db.Execute("PRAGMA query_only = 1");
  ts_testing::LogCapture log;
  // Neither call throws or returns a result, so the log is where the failures can be seen.
  CModelCorpus::CreateTable(&db);
  CModelLibrary::CreateTable(&db);
  // SQLITE_READONLY is 8, and -301 - 8 gives -309, so both lines contain "-309:SQLITE_READONLY:"
  // after their own prefix.
  const std::string code = std::to_string(SQLiteErrorToCode(SQLITE_READONLY)) + ":SQLITE_READONLY:";
  EXPECT_TRUE(log.Contains("Create Table failed! " + code));
  EXPECT_TRUE(log.Contains("Create library failed! " + code));
  // Nothing was created, LocalVersion included, so the file does not pass for one with a finished
  // schema.
  EXPECT_EQ(db.QueryScalar("select count(*) from sqlite_master"), 0);
}

}  // namespace
