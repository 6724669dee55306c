// The group calls against the fake platform, the group merges and the
// group id file.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/textfile.h"
#include "tessarin/model/tests/platform_fixture.h"
#include "testing/log_capture.h"

namespace model_test {
namespace {

using tessarin::kGroupInfoRefused;
using tessarin::kGroupListRefused;
using ts_testing::ScriptedReply;

// Numbers are written as JSON strings, "count":"5" for one, so the parser has to convert them. The
// id doubles as the name.
std::string GroupItem(const std::string& id, int version, int type = 1) {
  return R"({"library_id":")" + id + R"(","library_name":")" + id +
         R"(","source_language_id":"2","target_language_id":"1","count":"5","type":")" +
         std::to_string(type) + R"(","version":")" + std::to_string(version) + R"("})";
}

// Both parts are pasted in as raw JSON, so a caller can pass an object, or the word null for a
// kind without libraries.
std::string GroupReply(const std::string& term, const std::string& corpus) {
  return R"({"result":true,"errno":0,"msg":"","data":{"term":)" + term + R"(,"corpus":)" +
         corpus + "}}";
}

// Sorted, so that comparisons do not depend on the order in which rows or map entries come back.
std::vector<std::string> Ids(const std::vector<LibraryRecord>& rows) {
  std::vector<std::string> ids;
  for (const LibraryRecord& r : rows) ids.push_back(r.LibraryID);
  std::sort(ids.begin(), ids.end());
  return ids;
}

class GroupServerTest : public PlatformFixture {
 protected:
  void GroupList(const std::string& json) {
    fake_.SetReply("Group", "get_group_library_list", ScriptedReply::Json(json));
  }
  // Takes the rows by value because Insert writes to them. The reload then brings the model's
  // memory in line with the table. A failed ASSERT ends only this helper, not the test that called
  // it.
  void Seed(std::vector<LibraryRecord> rows) {
    for (LibraryRecord& r : rows) ASSERT_EQ(Insert(r), 1) << r.LibraryName;
    ASSERT_EQ(model_.LoadLibraryList(), 0);
  }
  LibraryRecord Row(const std::string& library_id) {
    for (const LibraryRecord& r : Rows())
      if (r.LibraryID == library_id) return r;
    // An unknown id gives a default record, so a missing row shows up as wrong field values in the
    // caller's checks.
    return LibraryRecord();
  }
  std::vector<LibraryRecord> GroupMap() {
    std::vector<LibraryRecord> records;
    model_.GetGroupLibrary(records);
    return records;
  }
};

TEST_F(GroupServerTest, ListReadsPrimaryAndOtherLibrariesOfBothKinds) {
  GroupList(GroupReply(R"({"primary":)" + GroupItem("tp", 1) + R"(,"together":[)" +
                           GroupItem("t1", 1) + "," + GroupItem("t2", 1) + "]}",
                       R"({"primary":)" + GroupItem("cp", 1, 2) + R"(,"together":[)" +
                           GroupItem("c1", 1, 2) + "]}"));
  std::vector<LibraryRecord> items;
  // The result is not the size of the list: five records arrive while the answer is 3, which
  // matches the term part alone (tp, t1 and t2).
  ASSERT_EQ(model_.GetGroupLibraryListFromServer("g7", items, 0, 0), 3);
  ASSERT_EQ(items.size(), 5u);
  // Records come in reply order, the term primary and its others before the corpus primary and its
  // others. GroupLibType is 1 for a primary and 0 for the rest.
  EXPECT_EQ(items[0].LibraryID, "tp");
  EXPECT_EQ(items[0].GroupLibType, 1);
  EXPECT_EQ(items[1].GroupLibType, 0);
  EXPECT_EQ(items[3].LibraryID, "cp");
  EXPECT_EQ(items[3].GroupLibType, 1);
  for (const LibraryRecord& r : items) {
    // The reply carries neither class nor sync state, so the parser itself marks each record as a
    // group library (64) with sync status 2.
    EXPECT_EQ(r.LibraryClass, 64);
    EXPECT_EQ(r.SyncStatus, 2);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Count.load(), 5);
    EXPECT_EQ(r.ServerCount, 0);
  }
  // The two zeros passed above go out as type and libType, next to the fixture's token.
  const auto sent = fake_.Requests("Group", "get_group_library_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{
                                {"token", "tok-1"}, {"type", "0"}, {"libType", "0"}, {"group_id", "g7"}}));
}

struct GroupFailCase {
  const char* name;
  ScriptedReply reply;
  int code;
};

class GroupFailTest : public GroupServerTest,
                      public ::testing::WithParamInterface<GroupFailCase> {};

TEST_P(GroupFailTest, FailedFetchChangesNothing) {
  // g1 has class 64 alone, the kind that an update deletes once the group no longer lists it.
  // Taking a failed fetch for an empty group would therefore lose this row.
  Seed({Lib("G", 1, 64, 0, "g1")});
  model_.PutGroupLibrary(Rows()[0]);
  fake_.SetReply("Group", "get_group_library_list", GetParam().reply);
  // Update and merge both pass the code of the fetch on unchanged, so a caller can tell a refusal
  // from a network or parse error.
  EXPECT_EQ(model_.UpdateGroupLibraryList("g7"), GetParam().code);
  std::vector<LibraryRecord> out;
  EXPECT_EQ(model_.MergeGroupLibraryList("g7", out), GetParam().code);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Ids(Rows()), std::vector<std::string>{"g1"});
  EXPECT_EQ(Ids(GroupMap()), std::vector<std::string>{"g1"});
}

// The term primary is an array here instead of an object. That refuses the whole reply, although
// its corpus part is well formed.
const std::string kNoTermPrimary =
    GroupReply(R"({"primary":[],"together":[]})", R"({"primary":)" + GroupItem("cp", 1) + "}");

// A result of true is not enough: without errno the reply counts as a parse error, while a result
// of false with an errno counts as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Replies, GroupFailTest,
    ::testing::Values(GroupFailCase{"termPrimaryIsNoObject", ScriptedReply::Json(kNoTermPrimary),
                                    kGroupListRefused},
                      GroupFailCase{
                          "refused",
                          ScriptedReply::Json(R"({"result":false,"errno":4,"msg":"not member"})"),
                          kGroupListRefused},
                      GroupFailCase{"noErrno", ScriptedReply::Json(R"({"result":true,"msg":""})"),
                                    JSON_PARSE_ERROR},
                      GroupFailCase{"empty", ScriptedReply::Empty(), NULL_RESPONSE_ERROR},
                      GroupFailCase{"status500", ScriptedReply::Status(500), HTTP_POST_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupServerTest, ParseErrorLogsOnlyTheHeadOfTheBody) {
  // The body is 6 + 5000 = 5006 characters long. The log line must state that length but stay
  // under 400 characters itself, so a large error page cannot flood the log.
  const std::string body = "<html>" + std::string(5000, 'x');
  fake_.SetReply("Group", "get_group_library_list", ScriptedReply::Text(body));
  ts_testing::LogCapture log;
  std::vector<LibraryRecord> items;
  EXPECT_EQ(model_.GetGroupLibraryListFromServer("g", items, 0, 0), JSON_PARSE_ERROR);
  bool found = false;
  for (const auto& line : log.Lines()) {
    // Other log lines are skipped; the found flag keeps the test from passing when no line matches
    // at all.
    if (line.text.find("JSON_PARSE_ERROR,ret:<html>") == std::string::npos) continue;
    found = true;
    EXPECT_LT(line.text.size(), 400u);
    EXPECT_NE(line.text.find(" len:5006"), std::string::npos);
  }
  EXPECT_TRUE(found);
}

TEST_F(GroupServerTest, UpdateRefillsTheGroupMapAndDeletesLibrariesThatOnlyTheGroupHeld) {
  // a belongs to the group alone (64), while b and d carry another class bit as well. d is stored
  // with version 1, so the version 2 in the reply is newer.
  Seed({Lib("OnlyGroup", 1, 64, 0, "a"), Lib("AlsoOwn", 1, 64 | 32, 0, "b"),
        [] {
          LibraryRecord r = Lib("Held", 1, 64 | 2, 0, "d");
          r.Version = 1;
          return r;
        }()});
  // d is left out of the group map on purpose, so the update has to recognise it as a library
  // already held, not as one from the old map.
  for (const LibraryRecord& r : Rows())
    if (r.LibraryID != "d") model_.PutGroupLibrary(r);
  GroupList(GroupReply(R"({"primary":)" + GroupItem("c", 1) + R"(,"together":[)" +
                           GroupItem("d", 2) + "]}",
                       "null"));
  // c added, d rewritten, a deleted, b kept: one change each.
  EXPECT_EQ(model_.UpdateGroupLibraryList("g7"), 4);
  EXPECT_EQ(Ids(Rows()), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(Ids(GroupMap()), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(Row("c").LibraryClass, 64);
  // The reply says 5, but a newly added library starts at 0; the count in the reply is not taken
  // over into the row.
  EXPECT_EQ(Row("c").Count.load(), 0);
  // Rewriting d keeps its other class bit, 64 | 2 = 66, so the library stays with its other holder
  // too.
  EXPECT_EQ(Row("d").LibraryClass, 64 | 2);
  EXPECT_EQ(Row("d").Version, 2);
  EXPECT_EQ(Row("b").LibraryClass, 64 | 32);
  // Membership follows the group map, not the class: b still has the 64 bit but is no longer a
  // group library.
  EXPECT_TRUE(model_.IsGroupLibrary(model_.GetLocalIDByLibraryID("c")));
  EXPECT_FALSE(model_.IsGroupLibrary(model_.GetLocalIDByLibraryID("b")));
}

TEST_F(GroupServerTest, MergeFillsTheGroupMapOnlyForTheCurrentGroup) {
  Seed({[] {
    LibraryRecord r = Lib("Held", 1, 2, 0, "d");
    r.Version = 5;
    return r;
  }()});
  GroupList(GroupReply(R"({"primary":)" + GroupItem("c", 1) + R"(,"together":[)" +
                           GroupItem("d", 9) + "]}",
                       "null"));
  std::vector<LibraryRecord> out;
  // The two changes are c, which is added, and d, which goes from version 5 to 9 and gains the
  // group bit, 2 | 64 = 66.
  EXPECT_EQ(model_.MergeGroupLibraryList("other", out), 2);
  EXPECT_EQ(Ids(out), (std::vector<std::string>{"c", "d"}));
  // "other" is not the current group, so its libraries are stored but the map stays empty.
  EXPECT_TRUE(GroupMap().empty());
  EXPECT_EQ(Row("d").LibraryClass, 64 | 2);
  EXPECT_EQ(Row("d").Version, 9);

  CModelSysSetting::Instance()->SetGroupID("g7");
  // Emptied so that the ids checked next can only come from the second merge.
  out.clear();
  // Both are held now and not newer: nothing changes, the map is filled.
  EXPECT_EQ(model_.MergeGroupLibraryList("g7", out), 0);
  EXPECT_EQ(Ids(out), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(Ids(GroupMap()), (std::vector<std::string>{"c", "d"}));
}

TEST_F(GroupServerTest, GroupInfoGivesTheWholeReplyAsCompactJson) {
  fake_.SetReply("Group", "get_group_info",
                 ScriptedReply::Json(R"({ "result": true, "errno": 0, "msg": "", "data": {"name": "组"} })"));
  std::string info;
  EXPECT_EQ(model_.GetGroupInfo("g7", info), 1);
  // The caller gets the whole reply, not just data, with the spaces between tokens gone and the
  // Chinese character kept as it is, not turned into an escape.
  EXPECT_EQ(info, R"({"result":true,"errno":0,"msg":"","data":{"name":"组"}})");
  EXPECT_EQ(fake_.Requests()[0].fields,
            (std::map<std::string, std::string>{{"token", "tok-1"}, {"group_id", "g7"}}));

  fake_.SetReply("Group", "get_group_info",
                 ScriptedReply::Json(R"({"result":false,"errno":3,"msg":"no"})"));
  // Emptied first, so that the check below proves a refused call writes nothing into it.
  info.clear();
  EXPECT_EQ(model_.GetGroupInfo("g7", info), kGroupInfoRefused);
  EXPECT_TRUE(info.empty());
  fake_.SetReply("Group", "get_group_info", ScriptedReply::Json(R"({"result":true})"));
  EXPECT_EQ(model_.GetGroupInfo("g7", info), JSON_PARSE_ERROR);
}

TEST_F(GroupServerTest, LoadingTheLibrariesRefreshesTheCurrentGroup) {
  // The group id is saved to a file in conf, so the directory has to exist before the save.
  ASSERT_EQ(::mkdir((dir_.path() + "/conf").c_str(), 0700), 0);
  model_.SaveGroupID("g7");
  GroupList(GroupReply(R"({"primary":)" + GroupItem("c", 1) + "}", "null"));
  LibraryRecord own = Lib("Own", 1, 32, 0, "o");
  ASSERT_EQ(Insert(own), 1);
  // Loading picks up the saved group and fetches its list without a separate call. Exactly one
  // request goes out, although the load also reads the table.
  ASSERT_EQ(model_.LoadLibraryList(), 0);
  const auto sent = fake_.Requests("Group", "get_group_library_list");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Field("group_id"), "g7");
  EXPECT_EQ(Ids(GroupMap()), std::vector<std::string>{"c"});
  // o has no group bit, so it stays even though the group does not list it.
  EXPECT_EQ(Ids(Rows()), (std::vector<std::string>{"c", "o"}));
}

TEST_F(GroupServerTest, ReplyWithoutDataHasNoLibraries) {
  GroupList(R"({"result":true,"errno":0,"msg":""})");
  std::vector<LibraryRecord> items;
  // A reply without data means a group without libraries and answers 0, unlike a refusal or a
  // reply that lacks errno.
  EXPECT_EQ(model_.GetGroupLibraryListFromServer("g7", items, 0, 0), 0);
  EXPECT_TRUE(items.empty());
}

TEST_F(GroupServerTest, GroupIdFileRoundTrip) {
  ASSERT_EQ(::mkdir((dir_.path() + "/conf").c_str(), 0700), 0);
  const std::string path = dir_.path() + "/conf/group.config";
  model_.SaveGroupID("g-42");
  std::string bytes;
  // Read as raw bytes to show that the file holds the bare id with no line end added.
  ASSERT_TRUE(ts_platform::ReadFileBytes(path, &bytes));
  EXPECT_EQ(bytes, "g-42");
  model_.LoadGroupID();
  EXPECT_EQ(CModelSysSetting::Instance()->GetGroupID(), "g-42");

  // A file written with a line end reads the same.
  std::ofstream(path, std::ios::trunc) << "g-43\r\n";
  // The \r\n must be stripped, since the id is sent to the server as group_id and would otherwise
  // no longer match.
  model_.LoadGroupID();
  EXPECT_EQ(CModelSysSetting::Instance()->GetGroupID(), "g-43");

  // Clearing removes the file as well as the value in memory; if the file stayed, the next load
  // would bring the old group back.
  model_.ClearGroupID();
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(CModelSysSetting::Instance()->GetGroupID(), "");
}

}  // namespace
}  // namespace model_test
