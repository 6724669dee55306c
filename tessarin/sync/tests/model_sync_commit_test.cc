// The commit: batches, the request document, the platform's answers and
// the single-entry fallback.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/sync_fixture.h"

namespace sync_test {
namespace {

using ts_testing::ScriptedReply;

// The bytes that zlib's `zipped` holds; empty when it does not unzip.
std::string Unzipped(const std::string& zipped) {
  // A zlib stream does not say how long its contents are, so the buffer is sized up front: 64u <<
  // 20 is 67,108,864 bytes. A longer document makes uncompress return something other than Z_OK,
  // and the caller then sees an empty string.
  std::string out(64u << 20, '\0');
  uLongf size = out.size();
  // On entry `size` is the room in the buffer; on success uncompress overwrites it with the number
  // of bytes it wrote.
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(zipped.data()), zipped.size()) != Z_OK)
    return std::string();
  // The zero padding has to go: bson_init_static in PackCount compares the length written in the
  // document with the length it is given, and a buffer still 64 MiB long would be refused.
  out.resize(size);
  return out;
}

// The number of entries in the pack `kind` of a request document.
int PackCount(const std::string& bson, const char* kind) {
  // bson_init_static only borrows the bytes, so `bson` must outlive `doc` and no bson_destroy is
  // needed.
  bson_t doc;
  // Every failure gives -1, which keeps an unreadable document or a missing pack apart from a pack
  // that is there but empty, which counts 0.
  if (!bson_init_static(&doc, reinterpret_cast<const uint8_t*>(bson.data()), bson.size()))
    return -1;
  bson_iter_t it, child;
  if (!bson_iter_init_find(&it, &doc, kind) || !bson_iter_recurse(&it, &child)) return -1;
  int n = 0;
  while (bson_iter_next(&child)) ++n;
  return n;
}

// Runs the script with one argument and returns what it prints. Both paths are put between single
// quotes in a shell command, so neither may contain one. With 2>&1 a Python traceback lands in the
// returned text, where a failed assertion can show it. When popen fails, `*status` is left as the
// caller set it.
std::string RunPython(const std::string& script, const std::string& arg, int* status) {
  const std::string command = "/usr/bin/python3 '" + script + "' '" + arg + "' 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The loop above has read up to end of file, so the output is complete before pclose waits for
  // the child. What pclose returns is a wait status, not an exit code: a script that ends with
  // exit code 1 gives 1 after WEXITSTATUS, and one killed by a signal gives -1.
  const int rc = pclose(pipe);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

class CommitTest : public SyncFixture {
 protected:
  // Replies queued here are handed out in the order of the calls, one for each commit request, so
  // a test with several batches queues them in batch order before it calls Commit.
  void QueueCommitReply(const std::string& json) {
    fake_.QueueReply("Entry", "sync_entry_commit", ScriptedReply::ZippedBsonFromJson(json));
  }
  // The request document of the n-th commit request.
  std::string Document(size_t n) {
    // When fewer requests arrived than expected the result is empty, and PackCount turns that into
    // -1, so the test fails on a comparison instead of reading past the end of the vector.
    const auto requests = CommitRequests();
    return n < requests.size() ? Unzipped(requests[n].Field("data")) : std::string();
  }
};

// The last two arguments of Local are SyncStatus and Status. A row with SyncStatus 2 and Status 0
// has nothing pending, so Commit succeeds without a request; no reply is queued for it either.
TEST_F(CommitTest, NothingToCommitSendsNothing) {
  Put(Local("apple", "Apfel", "s1", 2, 0));
  EXPECT_TRUE(Commit());
  EXPECT_TRUE(CommitRequests().empty());
}

TEST_F(CommitTest, OneBatchOfEachKindIsSentAndAnswered) {
  // One row for each pack: a new entry has no platform id yet, Status 2 marks a changed one and
  // Status 16 a removed one. The latter two carry the platform ids s2 and s3.
  const int added = Put(Local("new", "neu"));
  const int changed = Put(Local("changed", "geändert", "s2", 1, 2));
  const int removed = Put(Local("removed", "entfernt", "s3", 1, 16));
  // CommitJson takes its answers in the order delete, insert, modify, which differs from the order
  // of the packs in the request. An Answer holds the local id, the platform id, the version, the
  // code and optionally more JSON; code 0 accepts the entry.
  QueueCommitReply(CommitJson({{removed, "s3", 0, 0}}, {{added, "s1", 11, 0}},
                              {{changed, "s2", 12, 0}}));
  ASSERT_TRUE(Commit());
  const auto requests = CommitRequests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Field("type"), "3");
  EXPECT_EQ(r.Field("is_bson"), "1");
  EXPECT_EQ(r.Field("is_zip"), "1");
  EXPECT_EQ(r.Field("token"), "tok-1");
  EXPECT_EQ(r.Field("ver"), "5.0");
  EXPECT_EQ(r.Field("group_id"), "0");
  // The six fields above plus `data` make seven, so a field added to the form by mistake fails
  // here even though no line names it.
  EXPECT_EQ(r.fields.size(), 7u);
  const std::string doc = Unzipped(r.Field("data"));
  EXPECT_EQ(PackCount(doc, "insert"), 1);
  EXPECT_EQ(PackCount(doc, "modify"), 1);
  EXPECT_EQ(PackCount(doc, "delete"), 1);

  CorpusRecord row;
  // The new row takes both the id and the version from its answer, the changed row just the
  // version 12, and the removed row is deleted for good now that the platform has confirmed it.
  ASSERT_TRUE(Stored(added, row));
  EXPECT_EQ(row.ServerID, "s1");
  EXPECT_EQ(row.Version, 11);
  EXPECT_EQ(row.SyncStatus, 2);
  EXPECT_EQ(row.Status, 0);
  ASSERT_TRUE(Stored(changed, row));
  EXPECT_EQ(row.Version, 12);
  EXPECT_EQ(row.SyncStatus, 2);
  EXPECT_EQ(row.Status, 0);
  EXPECT_FALSE(Stored(removed, row));
  // An accepted entry keeps its texts, so there is nothing to take out of the index or to add to
  // it.
  EXPECT_TRUE(posted_.empty());
}

// Debian's Python BSON reader decodes the request: the packs in the order
// insert, modify, delete, each entry's keys in order with their types.
TEST_F(CommitTest, PythonReadsTheRequestDocument) {
  CorpusRecord add = Local("new", "neu");
  add.CreateTime = 1600000000;
  add.Level = 2;
  const int added = Put(add);
  CorpusRecord mod = Local("changed", "geändert", "s2", 1, 2);
  // This value does not fit in 32 bits. It has to come out below as the string '12345678901',
  // which shows that versions travel as decimal text and are not cut.
  mod.Version = 12345678901LL;
  mod.LastModifyUserID = "u9";
  // With an auditor and an audit time this entry is expected to read is_audit=1; the new entry
  // above has neither and reads is_audit=0.
  mod.CheckUserID = "aud";
  mod.CheckTime = 1700000001;
  const int changed = Put(mod);
  const int removed = Put(Local("removed", "entfernt", "s3", 1, 16));
  // Empty answer arrays are enough for Commit to succeed. The rows stay pending, which does not
  // matter here because only the request is examined.
  QueueCommitReply(CommitJson({}, {}, {}));
  ASSERT_TRUE(Commit());
  ASSERT_EQ(CommitRequests().size(), 1u);
  const std::string zipped = dir_.Sub("request.zlib");
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before Python opens it; the script below is written in the same way.
  std::ofstream(zipped, std::ios::binary) << CommitRequests()[0].Field("data");
  const std::string script = dir_.Sub("read.py");
  // Python dicts keep insertion order, so the printed order is the order in the document. %r puts
  // quotes around strings, and the type name tells integer widths apart: the bson package decodes
  // a 64-bit integer to its own class Int64, so `int` stands for a 32-bit field.
  std::ofstream(script) << "import bson, sys, zlib\n"
                           "doc = bson.decode(zlib.decompress(open(sys.argv[1], 'rb').read()))\n"
                           "for kind, pack in doc.items():\n"
                           "    print(kind + ':' + type(pack).__name__)\n"
                           "    for key, entry in pack.items():\n"
                           "        print(key + '|' + '|'.join('%s=%r:%s' % (k, v, type(v).__name__)\n"
                           "                                   for k, v in entry.items()))\n";
  // Starting from -1 makes the assertion below fail when the interpreter could not be started at
  // all, since RunPython then leaves the variable alone.
  int status = -1;
  const std::string out = RunPython(script, zipped, &status);
  ASSERT_EQ(status, 0) << out;
  // The packs differ in more than their name. Only the insert entry has create_user_id and
  // create_time, and it has neither _id nor version. In modify the _id comes before library_id, in
  // delete after it. A delete entry carries no texts.
  const std::string expected =
      "insert:dict\n"
      "0|local_id=" + std::to_string(added) + ":int|library_id='P-A':str|"
      "create_user_id='u1':str|create_time=1600000000:int|last_modify_user_id='':str|"
      "last_modify_time=0:int|auditor_id='':str|audit_time=0:int|is_audit=0:int|"
      "source='new':str|target='neu':str|term_level=2:int\n"
      "modify:dict\n"
      "0|local_id=" + std::to_string(changed) + ":int|_id='s2':str|library_id='P-A':str|"
      "last_modify_user_id='u9':str|last_modify_time=0:int|auditor_id='aud':str|"
      "audit_time=1700000001:int|is_audit=1:int|source='changed':str|"
      "target='geändert':str|term_level=0:int|version='12345678901':str\n"
      "delete:dict\n"
      "0|local_id=" + std::to_string(removed) + ":int|library_id='P-A':str|_id='s3':str|"
      "term_level=0:int|version='1':str\n";
  EXPECT_EQ(out, expected);
}

TEST_F(CommitTest, TwentyFiveHundredNewEntriesGoInThreeBatches) {
  std::vector<int> ids;
  for (int i = 0; i < 2500; ++i)
    ids.push_back(Put(Local("src " + std::to_string(i), "tgt " + std::to_string(i))));
  // A reply for each batch is queued beforehand and answers the rows that batch should hold. For b
  // = 2 the loop runs from 2000 to min(2500, 3000) = 2500, which gives 500 answers.
  for (int b = 0; b < 3; ++b) {
    std::vector<Answer> answers;
    for (int i = b * 1000; i < std::min(2500, b * 1000 + 1000); ++i)
      answers.push_back({ids[i], "s" + std::to_string(i), 100 + i, 0});
    QueueCommitReply(CommitJson({}, answers, {}));
  }
  ASSERT_TRUE(Commit());
  ASSERT_EQ(CommitRequests().size(), 3u);
  EXPECT_EQ(PackCount(Document(0), "insert"), 1000);
  EXPECT_EQ(PackCount(Document(1), "insert"), 1000);
  EXPECT_EQ(PackCount(Document(2), "insert"), 500);
  // Every row must end up synced and with a platform id, so no entry may fall between two batches,
  // such as number 999 or 1000.
  for (const CorpusRecord& row : Rows()) {
    EXPECT_EQ(row.SyncStatus, 2);
    EXPECT_FALSE(row.ServerID.empty());
  }
}

// One answer code applied to one kind of entry, with the state expected afterwards. `sync_status`
// and `fail_reason` are compared only when `kept` is true; for a row that is gone they are filled
// with 0.
struct CodeCase {
  const char* name;
  int kind;  // CModelSync::kInsert, kModify, kDelete
  int code;
  bool kept;
  int sync_status;  // of the kept row
  int fail_reason;
  // The change in the library's entry count, not the count itself. Rows already marked as removed
  // expect 0 even when they are deleted, while dropping a live row expects -1.
  int count_change;
  bool removal;  // the old texts leave the index
};

class CommitCodeTest : public CommitTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CommitCodeTest, TheAnswerDecidesTheRow) {
  const CodeCase& c = GetParam();
  // The Status that makes a row pending for the kind under test. The insert case does not pass it
  // on: its row is made with Local's defaults and has no platform id.
  const int status = c.kind == CModelSync::kInsert ? 1 : c.kind == CModelSync::kModify ? 2 : 16;
  const int id =
      Put(c.kind == CModelSync::kInsert ? Local("old", "alt") : Local("old", "alt", "s1", 1, status));
  // Putting a row does not raise the library's count, so it is read here and compared as a
  // difference; a dropped entry takes it one below this value, whatever that is.
  const int count_before = library_->GetLibraryCount(lib_a_);
  // Just code 6021 comes with the platform's texts. The answer is then placed in the array of its
  // own kind below, and the other two arrays stay empty.
  const std::vector<Answer> answer = {
      {id, "s1", 5, c.code, c.code == 6021 ? R"(,"source":"platform","target":"Plattform")" : ""}};
  QueueCommitReply(CommitJson(c.kind == CModelSync::kDelete ? answer : std::vector<Answer>{},
                              c.kind == CModelSync::kInsert ? answer : std::vector<Answer>{},
                              c.kind == CModelSync::kModify ? answer : std::vector<Answer>{}));
  ASSERT_TRUE(Commit());
  CorpusRecord row;
  // Stored also fills `row`, so the fields below are meaningful only when it found one.
  ASSERT_EQ(Stored(id, row), c.kept);
  if (c.kept) {
    EXPECT_EQ(row.SyncStatus, c.sync_status);
    EXPECT_EQ(row.FailReason, c.fail_reason);
  }
  EXPECT_EQ(library_->GetLibraryCount(lib_a_) - count_before, c.count_change);
  const auto removed = Posted<DelTermParam>();
  // When a removal is posted it must carry the texts the row had before the answer, old and alt,
  // because those are the ones in the index.
  ASSERT_EQ(removed.size(), c.removal ? 1u : 0u);
  if (c.removal) {
    EXPECT_EQ(removed[0].localId, id);
    EXPECT_EQ(removed[0].source, "old");
    EXPECT_EQ(removed[0].target, "alt");
  }
}

// A pending row that stays as it was has SyncStatus 1 and is sent again by a later sync. 6014 does
// that to inserts and changes but completes a deletion. 6015 drops the row whatever its kind. 6021
// drops an insert, keeps a change as synced with FailReason 6021, and leaves a deletion pending.
// 7777 stands for any code without a rule of its own. Deletions expect no index removal in any
// case.
INSTANTIATE_TEST_SUITE_P(
    Codes, CommitCodeTest,
    ::testing::Values(CodeCase{"InsertOk", CModelSync::kInsert, 0, true, 2, 0, 0, false},
                      CodeCase{"ModifyOk", CModelSync::kModify, 0, true, 2, 0, 0, false},
                      CodeCase{"DeleteOk", CModelSync::kDelete, 0, false, 0, 0, 0, false},
                      CodeCase{"Insert6014", CModelSync::kInsert, 6014, true, 1, 0, 0, false},
                      CodeCase{"Modify6014", CModelSync::kModify, 6014, true, 1, 0, 0, false},
                      CodeCase{"Delete6014", CModelSync::kDelete, 6014, false, 0, 0, 0, false},
                      CodeCase{"Insert6015", CModelSync::kInsert, 6015, false, 0, 0, -1, true},
                      CodeCase{"Modify6015", CModelSync::kModify, 6015, false, 0, 0, -1, true},
                      CodeCase{"Delete6015", CModelSync::kDelete, 6015, false, 0, 0, 0, false},
                      CodeCase{"Insert6021", CModelSync::kInsert, 6021, false, 0, 0, -1, true},
                      CodeCase{"Modify6021", CModelSync::kModify, 6021, true, 2, 6021, 0, true},
                      CodeCase{"Delete6021", CModelSync::kDelete, 6021, true, 1, 0, 0, false},
                      CodeCase{"InsertOther", CModelSync::kInsert, 7777, true, 1, 0, 0, false},
                      CodeCase{"ModifyOther", CModelSync::kModify, 7777, true, 1, 0, 0, false},
                      CodeCase{"DeleteOther", CModelSync::kDelete, 7777, true, 1, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The platform kept other texts: they are stored and indexed again.
TEST_F(CommitTest, TextsThePlatformKeptAreIndexedAgain) {
  CorpusRecord mod = Local("old", "alt", "s1", 1, 2);
  // A low stamp set by hand, so that the test can tell that storing the platform's texts renewed
  // it.
  mod.LocalModifyTime = 100;
  const int id = Put(mod);
  // The extra JSON begins with a comma because it is spliced in behind the fields that CommitJson
  // writes for the answer itself.
  QueueCommitReply(CommitJson(
      {}, {}, {{id, "s1", 5, 6021, R"(,"source":"platform","target":"Plattform")"}}));
  ASSERT_TRUE(Commit());
  CorpusRecord row;
  ASSERT_TRUE(Stored(id, row));
  EXPECT_EQ(row.Source, "platform");
  EXPECT_EQ(row.Target, "Plattform");
  EXPECT_EQ(row.Status, 0);
  EXPECT_GT(row.LocalModifyTime, 100);
  // The order matters: the old texts leave the index first, then a pass over the library adds the
  // new ones. any_cast on a pointer gives null for another type, so each check proves the kind of
  // work as well as its place.
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_TRUE(std::any_cast<DelTermParam>(&posted_[0]));
  const LibIndexParam* pass = std::any_cast<LibIndexParam>(&posted_[1]);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->libId, lib_a_);
  EXPECT_EQ(pass->libType, 1);
}

// A reply body and a piece of the log line it must cause. An empty `body` tells the test to build
// the bytes itself, because they need the local id of a row that does not exist yet when the cases
// are listed.
struct BadReplyCase {
  const char* name;
  std::string body;  // zipped unless `raw`
  bool raw;
  const char* logged;
};

std::vector<BadReplyCase> BadReplies() {
  auto bson = [](const std::string& json) {
    return ScriptedReply::ZippedBsonFromJson(json).body;
  };
  // Three well-formed arrays for the case where another field is wrong, so that the logged error
  // can come from that field alone.
  const std::string arrays = R"("delete":[],"insert":[],"modify":[])";
  // Each of these breaks one thing. A missing array is reported with the same words as one of the
  // wrong type, as InsertMissing shows for \"insert\".
  return {
      {"Refused", bson(R"({"result":false,"msg":"denied"})"), false,
       "After commit server return false! ErrMsg=denied"},
      {"ResultNotBool", bson(R"({"result":"true","data":{)" + arrays + "}}"), false,
       "DealCommitResponse parse Bson failed, ErrMsg=\"result\" is not bool type"},
      {"DataNotObject", bson(R"({"result":true,"data":[]})"), false,
       "\"data\" is not object type"},
      {"DeleteNotArray", bson(R"({"result":true,"data":{"delete":{},"insert":[],"modify":[]}})"),
       false, "\"delete\" is not array type"},
      {"InsertMissing", bson(R"({"result":true,"data":{"delete":[],"modify":[]}})"), false,
       "\"insert\" is not array type"},
      {"ModifyNotArray", bson(R"({"result":true,"data":{"delete":[],"insert":[],"modify":1}})"),
       false, "\"modify\" is not array type"},
      {"MsgNotString", bson(R"({"result":false,"msg":5})"), false, "\"msg\" is not string type"},
      {"WrongLengthPrefix", "", false, "Deal commit response failed"},
  };
}

class CommitReplyTest : public CommitTest, public ::testing::WithParamInterface<BadReplyCase> {};

// A reply of the wrong shape applies nothing: even the answers of a kind
// that was well formed leave their rows for the next sync.
TEST_P(CommitReplyTest, ABadReplyLeavesTheRows) {
  const int added = Put(Local("new", "neu"));
  const int removed = Put(Local("removed", "entfernt", "s3", 1, 16));
  std::string body = GetParam().body;
  if (body.empty()) {
    // The answer inside is valid and would delete the removed row if it were read, so finding that
    // row at the end proves the reply was not applied.
    std::string bytes = ts_testing::BsonFromJson(CommitJson({{removed, "s3", 0, 0}}, {}, {}));
    // A BSON document begins with its length as a little-endian 32-bit number, lowest byte first.
    // Changing that byte makes the length disagree with the bytes. The document is zipped only
    // afterwards, so it still unzips and fails in the BSON reading.
    bytes[0] = static_cast<char>(bytes[0] + 1);
    body = ScriptedReply::ZippedBson(bytes).body;
  }
  fake_.QueueReply("Entry", "sync_entry_commit", ScriptedReply::Status(200, body));
  ts_testing::LogCapture log;
  // Commit returns true although nothing was applied: the request itself went through. The request
  // count below shows that the batch is not sent a second time within the same commit.
  EXPECT_TRUE(Commit());
  EXPECT_TRUE(log.Contains(GetParam().logged)) << GetParam().name;
  EXPECT_EQ(CommitRequests().size(), 1u);
  CorpusRecord row;
  ASSERT_TRUE(Stored(added, row));
  EXPECT_EQ(row.SyncStatus, 1);
  EXPECT_TRUE(row.ServerID.empty());
  ASSERT_TRUE(Stored(removed, row));
  // Status 16 is still there, so the deletion remains pending like the new entry above.
  EXPECT_EQ(row.Status, 16);
}

INSTANTIATE_TEST_SUITE_P(Replies, CommitReplyTest, ::testing::ValuesIn(BadReplies()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadAnswerCase {
  const char* name;
  std::string answer;  // the JSON of the second insert answer
  const char* logged;
};

class CommitAnswerTest : public CommitTest, public ::testing::WithParamInterface<BadAnswerCase> {};

// A bad answer ends its array: the answers before it hold, those after it
// wait for the next sync.
TEST_P(CommitAnswerTest, ABadAnswerEndsItsArray) {
  // Two good rows whose answers will stand on either side of the bad one; the bad answer itself
  // has no row of its own.
  const int first = Put(Local("one", "eins"));
  const int last = Put(Local("three", "drei"));
  // AnswersJson returns a whole JSON array. substr(1, size - 2) takes off the brackets, so [{...}]
  // becomes {...} and the three answers can be joined into one array.
  const std::string good_first = AnswersJson({{first, "s1", 1, 0}});
  const std::string good_last = AnswersJson({{last, "s3", 3, 0}});
  const std::string json = R"({"result":true,"data":{"delete":[],"insert":[)" +
                           good_first.substr(1, good_first.size() - 2) + "," +
                           GetParam().answer + "," + good_last.substr(1, good_last.size() - 2) +
                           R"(],"modify":[]}})";
  QueueCommitReply(json);
  ts_testing::LogCapture log;
  EXPECT_TRUE(Commit());
  EXPECT_TRUE(log.Contains(std::string("Parse Bson failed, ErrMsg=") + GetParam().logged))
      << GetParam().name;
  CorpusRecord row;
  ASSERT_TRUE(Stored(first, row));
  // The first answer is stored although the array broke off after it, and the last one is not
  // looked at even though it is well formed.
  EXPECT_EQ(row.SyncStatus, 2);
  ASSERT_TRUE(Stored(last, row));
  EXPECT_EQ(row.SyncStatus, 1);
}

// Ids, versions and codes must arrive as strings, so a 64-bit local_id or a 32-bit version is
// refused. 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and could name a real row,
// which is why it has to be rejected and not converted.
INSTANTIATE_TEST_SUITE_P(
    Answers, CommitAnswerTest,
    ::testing::Values(
        BadAnswerCase{"NotADocument", R"("x")", "enum \"insert\" data is not object type"},
        BadAnswerCase{"MissingLocalId", R"({"_id":"s","version":"1","sync_error":"0"})",
                      "get \"local_id\" failed!"},
        BadAnswerCase{"Int64LocalId",
                      R"({"local_id":{"$numberLong":"1"},"_id":"s","version":"1","sync_error":"0"})",
                      "enum \"local_id\" data is not string type"},
        BadAnswerCase{"LocalIdOutOfRange",
                      R"({"local_id":"4294967297","_id":"s","version":"1","sync_error":"0"})",
                      "enum \"local_id\" data is out of range"},
        BadAnswerCase{"NegativeLocalId",
                      R"({"local_id":"-1","_id":"s","version":"1","sync_error":"0"})",
                      "enum \"local_id\" data is out of range"},
        BadAnswerCase{"MissingId", R"({"local_id":"2","version":"1","sync_error":"0"})",
                      "get \"_id\" failed!"},
        BadAnswerCase{"Int32Version", R"({"local_id":"2","_id":"s","version":1,"sync_error":"0"})",
                      "enum \"version\" data is not string type"},
        BadAnswerCase{"MissingCode", R"({"local_id":"2","_id":"s","version":"1"})",
                      "get \"sync_error\" failed!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer has a source but no target. Both texts must be present before either is stored;
// otherwise the row would pair the platform's source with the local target. The row keeps its old
// source and stays pending.
TEST_F(CommitTest, AChangedEntryAnswered6021WithoutTextsEndsTheArray) {
  const int id = Put(Local("old", "alt", "s1", 1, 2));
  QueueCommitReply(CommitJson({}, {}, {{id, "s1", 5, 6021, R"(,"source":"x")"}}));
  ts_testing::LogCapture log;
  EXPECT_TRUE(Commit());
  EXPECT_TRUE(log.Contains("Parse Bson failed, ErrMsg=get \"target\" failed!"));
  CorpusRecord row;
  ASSERT_TRUE(Stored(id, row));
  EXPECT_EQ(row.Source, "old");
  EXPECT_EQ(row.SyncStatus, 1);
}

// An answer naming an entry of another library, or none, changes nothing.
TEST_F(CommitTest, AnswersForEntriesNotOfTheLibraryAreIgnored) {
  // A second library with an entry marked as removed. The commit runs for the first library, so an
  // accepted deletion that names this entry must not touch it.
  const int lib_b = AddLibrary("B", 1, 32, "P-B");
  CorpusRecord other = Local("other", "andere", "sb", 1, 16);
  other.LibraryLocalID = lib_b;
  const int foreign = Put(other);
  const int own = Put(Local("new", "neu"));
  // own + 100 is a local id without a row. Unlike a malformed answer, one that names no entry of
  // the library does not end its array or undo its neighbours: the own entry still gets s1.
  QueueCommitReply(
      CommitJson({{foreign, "sb", 0, 0}}, {{own, "s1", 1, 0}, {own + 100, "s9", 1, 0}}, {}));
  ts_testing::LogCapture log;
  EXPECT_TRUE(Commit());
  EXPECT_TRUE(log.Contains("names no entry of library"));
  CorpusRecord row;
  EXPECT_TRUE(Stored(foreign, row));
  ASSERT_TRUE(Stored(own, row));
  EXPECT_EQ(row.ServerID, "s1");
}

// A database failure while the answers are stored keeps none of them.
TEST_F(CommitTest, ADatabaseFailureStoresNoAnswer) {
  const int first = Put(Local("one", "eins"));
  const int second = Put(Local("two", "zwei"));
  // The trigger makes SQLite fail the update that writes the platform id boom. The first answer
  // has been written by then, so finding it undone proves that the answers of a reply are stored
  // in one transaction.
  tessarin::WithCorpusConn(tessarin::CorpusKind::kTerm, [](CppSQLite3DB* db) {
    return db->Execute(
        "create trigger refuse before update on SyncData when NEW.ServerID = 'boom' "
        "begin select raise(abort, 'refused'); end;");
  });
  QueueCommitReply(CommitJson({}, {{first, "s1", 1, 0}, {second, "boom", 2, 0}}, {}));
  ts_testing::LogCapture log;
  // Commit reports success here too; the failure shows in the log, and both rows remain pending
  // for another sync.
  EXPECT_TRUE(Commit());
  EXPECT_TRUE(log.Contains("Deal commit response failed"));
  for (int id : {first, second}) {
    CorpusRecord row;
    ASSERT_TRUE(Stored(id, row));
    EXPECT_EQ(row.SyncStatus, 1);
    EXPECT_TRUE(row.ServerID.empty());
  }
}

// How the commit is interrupted and how many requests should reach the platform: 1 when it gives
// up after the first batch, 2 when it goes on.
struct BreakCase {
  const char* name;
  bool manual;
  bool stop;  // else a manual request reaches the front
  size_t requests;
};

class CommitBreakTest : public CommitTest, public ::testing::WithParamInterface<BreakCase> {};

// While the first batch waits for its reply, a stop or a manual request
// arrives; the commit gives up before the next batch, and the answered
// batch keeps its state.
TEST_P(CommitBreakTest, BetweenBatches) {
  const BreakCase& c = GetParam();
  std::vector<Answer> answers;
  // 1500 rows make a batch of 1000 and one of 500. Only the first thousand get answers, so the
  // number of synced rows at the end is 1000 whether or not the second batch is sent.
  for (int i = 0; i < 1500; ++i) {
    const int id = Put(Local("s " + std::to_string(i), "t " + std::to_string(i)));
    if (i < 1000) answers.push_back({id, "s" + std::to_string(id), 1, 0});
  }
  // The delay holds Commit in its first request long enough for the other thread to see that
  // request and act before the commit decides about the next batch.
  fake_.QueueReply("Entry", "sync_entry_commit",
                   ScriptedReply::ZippedBsonFromJson(CommitJson({}, answers, {})).WithDelay(300));
  QueueCommitReply(CommitJson({}, {}, {}));
  std::thread breaker([&] {
    // The wait is bounded, so when no request arrives the thread ends and join below cannot hang.
    if (!fake_.WaitForRequests(1, std::chrono::seconds(20))) return;
    if (c.stop)
      CModelSysSetting::Instance()->SetStopFlag(true);
    else
      queue_.PushFront(tessarin::MakeSyncRequest(9, 1, 0));
  });
  const bool ok = Commit(c.manual);
  breaker.join();
  EXPECT_EQ(ok, c.requests == 2);
  EXPECT_EQ(CommitRequests().size(), c.requests);
  int synced = 0;
  for (const CorpusRecord& row : Rows()) synced += row.SyncStatus == 2;
  EXPECT_EQ(synced, 1000);
}

// A sync that gives way says so as information, not as a failure.
TEST_F(CommitTest, ASyncCutShortIsNoFailure) {
  // Enough rows for two batches, so that a commit stopped after the first one still has work left
  // and counts as cut short.
  for (int i = 0; i < 1500; ++i) Put(Local("s " + std::to_string(i), "t " + std::to_string(i)));
  fake_.SetReply("Entry", "sync_entry_update", ScriptedReply::ZippedBsonFromJson(PageJson({})));
  // Holding the reply fixes the order without relying on timing: the stop flag is set while the
  // first batch is still unanswered, and only then is the reply let go.
  fake_.HoldReplies("Entry", "sync_entry_commit", "first", 1);
  fake_.SetReply("Entry", "sync_entry_commit",
                 ScriptedReply::ZippedBsonFromJson(CommitJson({}, {}, {})));
  ts_testing::LogCapture log;
  std::thread stopper([&] {
    if (fake_.WaitHeld("first", 1, std::chrono::seconds(20)))
      CModelSysSetting::Instance()->SetStopFlag(true);
    // The release happens even when the wait timed out; otherwise Sync would stay blocked on the
    // held reply.
    fake_.Release("first");
  });
  EXPECT_FALSE(Sync());
  stopper.join();
  EXPECT_TRUE(sync_.CutShort());
  EXPECT_TRUE(log.Contains("Sync cut short, Library LocalID=" + std::to_string(lib_a_)));
  for (const auto& line : log.Lines()) EXPECT_LT(line.severity, google::GLOG_ERROR) << line.text;

  // The second half is the contrast: the flag is off and the platform answers 500. Sync returns
  // false again, but CutShort must now be false, so it may not keep its value from the sync
  // before.
  CModelSysSetting::Instance()->SetStopFlag(false);
  fake_.SetReply("Entry", "sync_entry_commit", ScriptedReply::Status(500));
  log.Clear();
  EXPECT_FALSE(Sync());
  EXPECT_FALSE(sync_.CutShort());
  EXPECT_TRUE(log.Contains("DoCommit failed!"));
}

// The stop flag ends a manual commit as well as a timed one. A manual request at the front stops
// just the timed one.
INSTANTIATE_TEST_SUITE_P(Breaks, CommitBreakTest,
                         ::testing::Values(BreakCase{"StopsTimed", false, true, 1},
                                           BreakCase{"StopsManual", true, true, 1},
                                           BreakCase{"GivesWay", false, false, 1},
                                           BreakCase{"ManualGoesOn", true, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sync_test
