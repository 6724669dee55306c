// Reading platform entries (BSON built with libbson) into records.
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tessarin/model/tests/corpus_fixture.h"
#include "testing/log_capture.h"

namespace model_test {
namespace {

using tessarin::kCorpusBadServerItem;
using tessarin::kLibraryUnknownLibraryID;

// An item as (key, value) pairs; a value of "#int" is written as an int32
// instead of a text.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// An item that reads without error and holds each key used by these tests; the cases are made from
// it by dropping or replacing one key. The version is larger than 2^32, so reading it with 32 bits
// would show. With del at 1 the entry counts as live.
const Pairs kComplete = {
    {"_id", "E-1"},          {"library_id", "P-L"},         {"source", "源"},
    {"target", "target"},    {"create_user_id", "u1"},      {"create_time", "1600000000"},
    {"last_modify_user_id", "u2"}, {"last_modify_time", "1700000000"}, {"del", "1"},
    {"is_audit", "1"},       {"auditor_id", "aud"},         {"audit_time", "1700000001"},
    {"version", "12345678901"}, {"term_level", "3"}};

Pairs Without(const std::string& key) {
  Pairs p;
  for (const auto& kv : kComplete)
    if (kv.first != key) p.push_back(kv);
  return p;
}

// Replaces the value of a key already in the complete item; a key that is not there leaves the
// item unchanged.
Pairs With(const std::string& key, const std::string& value) {
  Pairs p = kComplete;
  for (auto& kv : p)
    if (kv.first == key) kv.second = value;
  return p;
}

// The defaults are what the complete item yields, so a case spells out only what its altered key
// changes.
struct ItemCase {
  const char* name;
  Pairs item;
  // 1 when the item is read; for any other code the fields below are not looked at.
  int code;
  int status = 0;  // Status when read
  const char* auditor = "aud";
  int64_t create_time = 1600000000;
  int level = 3;
};

class ServerItemTest : public CorpusFixture, public ::testing::WithParamInterface<ItemCase> {
 protected:
  // The parser turns the platform's library id into a local one, so a library with server id P-L
  // must exist first. The base SetUp has to run before it, as the insert needs its database.
  void SetUp() override {
    CorpusFixture::SetUp();
    LibraryRecord platform = Lib("Platform", 1, 4, 0, "P-L");
    ASSERT_EQ(Insert(platform), 1);
    lib_ = platform.LocalID;
  }
  // Builds the document, has it parsed and frees it before returning, so the tests examine what
  // the record itself holds afterwards.
  int Parse(const Pairs& pairs, CorpusRecord& record) {
    bson_t* item = bson_new();
    for (const auto& [key, value] : pairs) {
      // A length of -1 lets libbson measure the key up to its terminating zero. The text's length
      // is passed explicitly, in bytes, which matters for the multi-byte source.
      if (value == "#int")
        bson_append_int32(item, key.c_str(), -1, 5);
      else
        bson_append_utf8(item, key.c_str(), -1, value.data(), static_cast<int>(value.size()));
    }
    int rc = corpus_.ParseBsonCorpus(item, record);
    bson_destroy(item);
    return rc;
  }
  int lib_ = 0;
};

TEST_P(ServerItemTest, ReadsRequiredAndOptionalKeys) {
  const ItemCase& c = GetParam();
  CorpusRecord r;
  // These fields have no key in the item. Filling them with odd values shows which ones the parser
  // resets and which it leaves alone.
  r.LocalID = 77;
  r.ExtInfo = "ext";
  r.SyncStatus = 9;
  r.DeleteTime = r.LocalModifyTime = 5;
  r.FailReason = 3;
  const CorpusRecord before = r;
  ASSERT_EQ(Parse(c.item, r), c.code);
  // A refused item must not leave a half-filled record; the server id and local time stand in for
  // the rest.
  if (c.code != 1) {
    EXPECT_EQ(r.ServerID, before.ServerID);
    EXPECT_EQ(r.LocalModifyTime, before.LocalModifyTime);
    return;
  }
  EXPECT_EQ(r.ServerID, "E-1");
  EXPECT_EQ(r.LibraryLocalID, lib_);
  EXPECT_EQ(r.Source, "源");
  EXPECT_EQ(r.Target, "target");
  EXPECT_EQ(r.Status, c.status);
  EXPECT_EQ(r.CheckUserID, c.auditor);
  EXPECT_EQ(r.CreateTime, c.create_time);
  EXPECT_EQ(r.Level, c.level);
  EXPECT_EQ(r.Version, 12345678901LL);
  EXPECT_EQ(r.LastModifyTime, 1700000000);
  // Delete time, local change time and fail reason are cleared, because the values seeded above do
  // not describe the platform's copy.
  EXPECT_EQ(r.DeleteTime, 0);
  EXPECT_EQ(r.LocalModifyTime, 0);
  EXPECT_EQ(r.FailReason, 0);
  // Local id, extra info and sync state are kept, since they belong to the local row and not to
  // the item.
  EXPECT_EQ(r.LocalID, 77);
  EXPECT_EQ(r.ExtInfo, "ext");
  EXPECT_EQ(r.SyncStatus, 9);
}

// Missing or wrongly typed identity and text keys refuse the item, while a bad create_time or
// term_level just reads as 0. Of the del values tried, 1 gives status 0, and both 0 and 2 give 16.
// The two audit keys are required while is_audit is 1; with 0 the auditor is left empty even
// though its key is present.
INSTANTIATE_TEST_SUITE_P(
    Items, ServerItemTest,
    ::testing::Values(
        ItemCase{"complete", kComplete, 1}, ItemCase{"noId", Without("_id"), kCorpusBadServerItem},
        ItemCase{"emptyId", With("_id", ""), kCorpusBadServerItem},
        ItemCase{"noLibrary", Without("library_id"), kCorpusBadServerItem},
        ItemCase{"unknownLibrary", With("library_id", "P-none"), kLibraryUnknownLibraryID},
        ItemCase{"noSource", Without("source"), kCorpusBadServerItem},
        ItemCase{"sourceNotText", With("source", "#int"), kCorpusBadServerItem},
        ItemCase{"noTarget", Without("target"), kCorpusBadServerItem},
        ItemCase{"noDel", Without("del"), kCorpusBadServerItem},
        ItemCase{"noVersion", Without("version"), kCorpusBadServerItem},
        ItemCase{"del0", With("del", "0"), 1, 16}, ItemCase{"del2", With("del", "2"), 1, 16},
        ItemCase{"auditWithoutTime", Without("audit_time"), kCorpusBadServerItem},
        ItemCase{"auditWithoutAuditor", Without("auditor_id"), kCorpusBadServerItem},
        ItemCase{"notAudited", With("is_audit", "0"), 1, 0, ""},
        ItemCase{"createTimeNotText", With("create_time", "#int"), 1, 0, "aud", 0},
        ItemCase{"noTermLevel", Without("term_level"), 1, 0, "aud", 1600000000, 0},
        ItemCase{"termLevelNotText", With("term_level", "#int"), 1, 0, "aud", 1600000000, 0},
        ItemCase{"termLevelNoDigits", With("term_level", "x9"), 1, 0, "aud", 1600000000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The two refusals log different things: a bad key is named in the message, whereas an unknown
// library is named by its platform id.
TEST_F(ServerItemTest, RefusalsNameTheKeyOrTheLibrary) {
  ts_testing::LogCapture log;
  CorpusRecord r;
  EXPECT_EQ(Parse(With("target", "#int"), r), kCorpusBadServerItem);
  EXPECT_TRUE(log.Contains("parse \"target\" data is not string type"));
  EXPECT_EQ(Parse(With("library_id", "P-none"), r), kLibraryUnknownLibraryID);
  EXPECT_TRUE(log.Contains("Parse Bson failed! Library P-none has no local_id!"));
}

}  // namespace
}  // namespace model_test
