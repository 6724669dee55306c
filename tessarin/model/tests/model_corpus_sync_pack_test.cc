// Sync packs: selection, paging by cursor, the creator and manager rule,
// failures, and the documents as an independent BSON reader sees them.
#include <bson/bson.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/tests/corpus_fixture.h"

using tessarin::CCorpusConnGuard;
using tessarin::CorpusKind;

namespace model_test {
namespace {

using tessarin::kLibraryNoLibraryID;
using tessarin::kLibraryNotInMemory;

// A BSON document that frees itself.
struct Doc {
  // bson_init leaves a valid empty document, so the destructor can run even when a pack failed
  // before it appended anything.
  Doc() { bson_init(&doc); }
  ~Doc() { bson_destroy(&doc); }
  // A copied bson_t would point at the same heap buffer, and two destructors would then free it
  // twice.
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  std::string Bytes() const {
    // The length is passed along because BSON holds zero bytes; a string built from the pointer
    // alone would end at the first of them.
    return std::string(reinterpret_cast<const char*>(bson_get_data(&doc)), doc.len);
  }
  bson_t doc;
};

using PackFn = int (CModelCorpus::*)(CppSQLite3DB*, std::vector<CorpusRecord>&, bson_t*, int,
                                     int&);

// Gives every test one library, lib_, whose creator (boss) and manager (mgr) both differ from the
// signed-in user u1. Packs therefore run with an ordinary user's rights unless a test signs in
// somebody else.
class SyncPackTest : public CorpusFixture {
 protected:
  void SetUp() override {
    CorpusFixture::SetUp();
    LibraryRecord shared = Lib("Shared", 1, 4, 0, "P-L");
    shared.CreatorID = "boss";
    shared.ManagerUserID = "mgr";
    ASSERT_EQ(Insert(shared), 1);
    // Insert fills in LocalID on the record it is given, so the id can be read only after it has
    // succeeded.
    lib_ = shared.LocalID;
    CModelSysSetting::Instance()->SetUserID("u1");
  }
  void TearDown() override {
    // The settings object is a singleton that outlives the fixture, so the user set here must not
    // carry over into the next test.
    CModelSysSetting::Instance()->SetUserID("");
    CorpusFixture::TearDown();
  }

  CorpusRecord Make(const std::string& source, const std::string& creator, int sync_status,
                    int status, const std::string& server_id, int library = 0) {
    // A library of 0 stands for lib_. The target is made from the source, so Make("m", ...) gives
    // the pair "m" and "t-m", which the Python test expects to read back.
    CorpusRecord r = Entry(library ? library : lib_, source, "t-" + source, server_id, status);
    r.SyncStatus = sync_status;
    r.CreatorID = creator;
    return r;
  }

  // One pack into a fresh document; the count, with the records and keys.
  int RunPack(PackFn pack, int& cursor, std::vector<CorpusRecord>* out = nullptr,
              int library = 0) {
    // The document is new for each call, so its key count is that of this pack alone, while the
    // cursor belongs to the caller and carries the position from one call to the next.
    Doc doc;
    std::vector<CorpusRecord> records;
    CCorpusConnGuard conn(CorpusKind::kTerm);
    EXPECT_TRUE(conn);
    int n = (corpus_.*pack)(conn.get(), records, &doc.doc, library ? library : lib_, cursor);
    // A result below 0 is an error code, not a count, so sizes are compared only from 0 up.
    if (n >= 0) {
      EXPECT_EQ(static_cast<int>(records.size()), n);
      EXPECT_EQ(static_cast<int>(bson_count_keys(&doc.doc)), n);
    }
    // The records are handed over on failure too, which lets a caller check that a failed pack
    // left none behind.
    if (out) *out = records;
    return n;
  }

  int lib_ = 0;
};

TEST_F(SyncPackTest, ManyChangesGoOutInPacksOfAThousandByCursor) {
  {
    // The block gives the connection back before RunPack takes one of its own. The single
    // transaction spares a commit for each of the 2500 rows.
    CCorpusConnGuard conn(CorpusKind::kTerm);
    conn.get()->Execute("begin;");
    for (int i = 0; i < 2500; ++i)
      ASSERT_EQ(corpus_.CreateCorpus(conn.get(), Make("s" + std::to_string(i), "u1", 1, 1, "")),
                1);
    conn.get()->Execute("commit;");
  }
  int cursor = 0;
  std::vector<CorpusRecord> records;
  // 2500 entries make 1000 + 1000 + 500. The closing 0 is the empty pack by which a caller learns
  // that nothing is left.
  const int expected[] = {1000, 1000, 500, 0};
  int last_id = 0;
  for (int n : expected) {
    ASSERT_EQ(RunPack(&CModelCorpus::SyncPackNewData, cursor, &records), n);
    // front() and back() on an empty vector are undefined, so the loop must end before them.
    if (n == 0) break;
    // Local ids rise across packs: the first record of a pack lies above the last of the one
    // before, so no entry goes out twice.
    EXPECT_GT(records.front().LocalID, last_id);
    // The cursor ends on the last packed local id, and passing it back unchanged continues right
    // after that entry.
    EXPECT_EQ(cursor, records.back().LocalID);
    last_id = cursor;
  }
  // An empty pack leaves the cursor where it was, so entries added later can still be picked up
  // from there.
  EXPECT_EQ(cursor, last_id);
}

TEST_F(SyncPackTest, DocumentKeysCountFromZeroInLocalIdOrder) {
  const int a = Put(Make("a", "u1", 1, 16, "S-a"));
  const int b = Put(Make("b", "u1", 1, 16, "S-b"));
  Doc doc;
  std::vector<CorpusRecord> records;
  int cursor = 0;
  CCorpusConnGuard conn(CorpusKind::kTerm);
  ASSERT_EQ(corpus_.SyncPackDelData(conn.get(), records, &doc.doc, lib_, cursor), 2);
  bson_iter_t it, child;
  // The keys are decimal strings as in a BSON array, so "1" is the second entry. That must be b,
  // which was stored after a and has the higher local id.
  ASSERT_TRUE(bson_iter_init_find(&it, &doc.doc, "1"));
  ASSERT_TRUE(BSON_ITER_HOLDS_DOCUMENT(&it));
  ASSERT_TRUE(bson_iter_recurse(&it, &child));
  ASSERT_TRUE(bson_iter_find(&child, "local_id"));
  EXPECT_EQ(bson_iter_int32(&child), b);
  EXPECT_EQ(records[0].LocalID, a);
  EXPECT_EQ(cursor, b);
}

// Who is signed in, and what each pack then takes of the entries below.
struct FilterCase {
  const char* user;
  int del, mod, add;
};

class PackFilterTest : public SyncPackTest, public ::testing::WithParamInterface<FilterCase> {};

// Each creator gets six entries. One goes to the deletion pack, one to the modification pack and
// two (new and newChanged) to the new pack; the synced and deletedNeverSent ones go in none.
TEST_P(PackFilterTest, CreatorAndManagerPackEveryonesChanges) {
  for (const char* creator : {"u1", "u2"}) {
    const std::string c = creator;
    Put(Make("deleted-" + c, c, 1, 16, "S-d-" + c));
    Put(Make("modified-" + c, c, 1, 2, "S-m-" + c));
    Put(Make("new-" + c, c, 1, 1, ""));
    // Changed before its first commit: still a new entry.
    Put(Make("newChanged-" + c, c, 1, 2, ""));
    Put(Make("synced-" + c, c, 2, 0, "S-s-" + c));
    Put(Make("deletedNeverSent-" + c, c, 1, 16, ""));
  }
  CModelSysSetting::Instance()->SetUserID(GetParam().user);
  int cursor = 0;
  EXPECT_EQ(RunPack(&CModelCorpus::SyncPackDelData, cursor), GetParam().del);
  // Each pack moves the cursor, so it has to start from 0 again. For boss the deletion pack ends
  // at deleted-u2, the seventh entry, and going on from there would skip modified-u1, the second.
  cursor = 0;
  EXPECT_EQ(RunPack(&CModelCorpus::SyncPackModData, cursor), GetParam().mod);
  cursor = 0;
  std::vector<CorpusRecord> added;
  EXPECT_EQ(RunPack(&CModelCorpus::SyncPackNewData, cursor, &added), GetParam().add);
  // New entries go out only under their own creator, even for a user who may pack everyone's
  // changes.
  for (const CorpusRecord& r : added) EXPECT_EQ(r.CreatorID, GetParam().user);
}

// boss and mgr take both creators' deletions and modifications, 1 + 1 = 2 each, but no new entries
// because they wrote none. u1 and u2 take only their own, and a stranger takes nothing.
INSTANTIATE_TEST_SUITE_P(Users, PackFilterTest,
                         ::testing::Values(FilterCase{"boss", 2, 2, 0}, FilterCase{"mgr", 2, 2, 0},
                                           FilterCase{"u1", 1, 1, 2}, FilterCase{"u2", 1, 1, 2},
                                           FilterCase{"stranger", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.user); });

TEST_F(SyncPackTest, LibrariesThatAreNotLoadedAreRefused) {
  // The entry does exist in the table, so the refusals below come from the library check and not
  // from finding no rows.
  Put(Make("x", "u1", 1, 1, "", kUnknownLibrary));
  int cursor = 0;
  EXPECT_EQ(RunPack(&CModelCorpus::SyncPackDelData, cursor, nullptr, kUnknownLibrary),
            kLibraryNotInMemory);
  EXPECT_EQ(RunPack(&CModelCorpus::SyncPackModData, cursor, nullptr, kUnknownLibrary),
            kLibraryNotInMemory);
  EXPECT_EQ(RunPack(&CModelCorpus::SyncPackNewData, cursor, nullptr, kUnknownLibrary),
            kLibraryNoLibraryID);
  // A refused pack must not move the cursor, or a later retry would skip entries.
  EXPECT_EQ(cursor, 0);
}

TEST_F(SyncPackTest, DatabaseFailureIsNoEmptyPack) {
  Put(Make("x", "u1", 1, 1, ""));
  {
    CCorpusConnGuard conn(CorpusKind::kTerm);
    // Without the table each query fails. The pack has to answer with the SQLite code, since 0
    // would tell a paging caller that everything had been sent.
    conn.get()->Execute("drop table SyncData;");
  }
  for (PackFn pack : {&CModelCorpus::SyncPackDelData, &CModelCorpus::SyncPackModData,
                      &CModelCorpus::SyncPackNewData}) {
    int cursor = 0;
    std::vector<CorpusRecord> records;
    EXPECT_EQ(RunPack(pack, cursor, &records), SQLiteErrorToCode(SQLITE_ERROR));
    EXPECT_TRUE(records.empty());
  }
}

// Each pack's one entry as Debian's Python BSON reader decodes it: key,
// value and Python type in document order.
TEST_F(SyncPackTest, PythonReadsTheKeysInOrderWithTheirTypes) {
  CorpusRecord del = Make("d", "u1", 1, 16, "S-d");
  del.Level = 3;
  del.Version = 7;
  CorpusRecord mod = Make("m", "u1", 1, 2, "S-m");
  mod.LastModifyUserID = "u9";
  mod.LastModifyTime = 1700000000;
  mod.CheckUserID = "aud";
  mod.CheckTime = 1700000001;
  // This version does not fit in 32 bits, so a narrowing on its way into the version string would
  // change the digits.
  mod.Version = 12345678901LL;
  CorpusRecord add = Make("n", "u1", 1, 1, "");
  add.CreateTime = 1600000000;
  add.Level = 2;
  const int del_id = Put(del), mod_id = Put(mod), add_id = Put(add);

  const PackFn packs[] = {&CModelCorpus::SyncPackDelData, &CModelCorpus::SyncPackModData,
                          &CModelCorpus::SyncPackNewData};
  std::string files;
  for (int i = 0; i < 3; ++i) {
    Doc doc;
    std::vector<CorpusRecord> records;
    int cursor = 0;
    CCorpusConnGuard conn(CorpusKind::kTerm);
    // All three entries lie in the same library, so a count of 1 also shows that no pack takes an
    // entry meant for another.
    ASSERT_EQ((corpus_.*packs[i])(conn.get(), records, &doc.doc, lib_, cursor), 1);
    const std::string path = dir_.Sub("pack" + std::to_string(i) + ".bson");
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // Python opens the file.
    std::ofstream(path, std::ios::binary) << doc.Bytes();
    files += " " + ShellQuote(path);
  }
  const std::string script = dir_.Sub("read.py");
  // Each entry becomes one line of fields such as term_level=3:int. The %r puts quotes around
  // strings, so a version sent as text reads '7' and cannot pass for a number.
  std::ofstream(script) << "import bson, sys\n"
                           "for path in sys.argv[1:]:\n"
                           "    doc = bson.decode(open(path, 'rb').read())\n"
                           "    for key, entry in doc.items():\n"
                           "        print(key + '|' + '|'.join('%s=%r:%s' % (k, v, type(v).__name__)\n"
                           "                                   for k, v in entry.items()))\n";
  // Starting from -1 keeps a status that was never set from passing as success.
  int status = -1;
  const std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(script) + files, &status);
  ASSERT_EQ(status, 0) << out;
  const std::string id = ":int|";
  const std::string expected =
      "0|local_id=" + std::to_string(del_id) + id +
      "library_id='P-L':str|_id='S-d':str|term_level=3:int|version='7':str\n"
      "0|local_id=" + std::to_string(mod_id) + id +
      "_id='S-m':str|library_id='P-L':str|last_modify_user_id='u9':str|"
      "last_modify_time=1700000000:int|auditor_id='aud':str|audit_time=1700000001:int|"
      "is_audit=1:int|source='m':str|target='t-m':str|term_level=0:int|"
      "version='12345678901':str\n"
      "0|local_id=" + std::to_string(add_id) + id +
      "library_id='P-L':str|create_user_id='u1':str|create_time=1600000000:int|"
      "last_modify_user_id='':str|last_modify_time=0:int|auditor_id='':str|audit_time=0:int|"
      "is_audit=0:int|source='n':str|target='t-n':str|term_level=2:int\n";
  // Comparing the whole text pins the field order as well as values and types. The order differs
  // by pack: library_id comes before _id in a deletion and after it in a modification.
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace model_test
