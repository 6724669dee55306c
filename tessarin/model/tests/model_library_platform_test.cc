// The library model's platform calls against the fake platform: create,
// list paging, the merges of every list type, and the library commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tessarin/model/tests/platform_fixture.h"
#include "testing/log_capture.h"

namespace model_test {
namespace {

using tessarin::kLibraryCreateRefused;
using tessarin::kLibraryListFailed;
using tessarin::kLibraryListInterrupted;
using ts_testing::ScriptedReply;

// One list item as the platform sends it: every member a text.
std::string Item(const std::string& id, const std::string& name, int version,
                 const std::string& extra = "", int type = 1) {
  // The item gets "delete":"1" unless the extra text brings its own, so the member never appears
  // twice. The merge cases show that "0" is the value that marks a deleted library.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                R"({"library_id":"%s","library_name":"%s","source_language_id":"2",)"
                R"("target_language_id":"1","count":"7","type":"%d","version":"%d",)"
                R"(%s"create_user_id":"u1","manager_id":"m9"%s%s})",
                id.c_str(), name.c_str(), type, version,
                extra.find("\"delete\"") == std::string::npos ? R"("delete":"1",)" : "",
                extra.empty() ? "" : ",", extra.c_str());
  return buf;
}

// Without page_info the member is left out altogether, which is a different case from
// has_next_page being false.
std::string Page(const std::vector<std::string>& items, const char* page_info = nullptr) {
  std::string data;
  for (const std::string& i : items) data += (data.empty() ? "" : ",") + i;
  std::string json = R"({"result":true,"errno":0,"msg":"","data":[)" + data + "]";
  if (page_info) json += std::string(",\"page_info\":") + page_info;
  return json + "}";
}

// "id/name class (sync,status) version" of every row, sorted.
std::vector<std::string> Brief(const std::vector<LibraryRecord>& rows) {
  // LocalID is left out, so expected rows do not depend on the order of inserts. Rows without a
  // platform id begin with "/" and sort ahead of ids that begin with a letter.
  std::vector<std::string> out;
  for (const LibraryRecord& r : rows) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s/%s c%d (%d,%d) v%lld", r.LibraryID.c_str(),
                  r.LibraryName.c_str(), r.LibraryClass, r.SyncStatus, r.Status,
                  static_cast<long long>(r.Version));
    out.push_back(buf);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class LibraryPlatformTest : public PlatformFixture {
 protected:
  // A set reply answers each matching request from then on, while queued replies are used up one
  // by one in order.
  void ListReply(const ScriptedReply& reply) { fake_.SetReply("Lib", "get_lib_list", reply); }
  // Inserts, then loads the maps from the table, as a user start does.
  void Seed(std::vector<LibraryRecord> rows) {
    // Insert writes the LocalID into the record it is given, so the loop works on references into
    // the helper's own copy.
    for (LibraryRecord& r : rows) ASSERT_EQ(Insert(r), 1) << r.LibraryName;
    ASSERT_EQ(model_.LoadLibraryList(), 0);
  }
};

TEST_F(LibraryPlatformTest, ListSendsItsFormAndPagesUntilThePlatformSaysStop) {
  fake_.QueueReply("Lib", "get_lib_list",
                   ScriptedReply::Json(Page({Item("a", "A", 1)}, R"({"has_next_page":true})")));
  fake_.QueueReply("Lib", "get_lib_list",
                   ScriptedReply::Json(Page({Item("b", "B", 1)}, R"({"has_next_page":true})")));
  fake_.QueueReply("Lib", "get_lib_list",
                   ScriptedReply::Json(Page({Item("c", "C", 1)}, R"({"has_next_page":false})")));
  std::vector<LibraryRecord> items;
  // The last argument is the id list, which list type 1 does not send; the exact field comparison
  // below would show it.
  ASSERT_EQ(model_.GetLibraryListFromServer(items, 1, 2, "ignored"), 3);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].LibraryID, "c");
  // The class bit does not come from the item: it follows from the list type asked for, and 32
  // belongs to list type 1.
  EXPECT_EQ(items[0].LibraryClass, 32);
  EXPECT_EQ(items[0].Count.load(), 7);
  EXPECT_EQ(items[0].ServerCount, 7);
  EXPECT_EQ(items[0].ManagerUserID, "m9");
  const auto sent = fake_.Requests("Lib", "get_lib_list");
  ASSERT_EQ(sent.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    // Comparing the whole map also catches a field too many. Pages count from 1, and n asks for
    // 1000 items on each.
    EXPECT_EQ(sent[p].fields, (std::map<std::string, std::string>{{"token", "tok-1"},
                                                                 {"type", "1"},
                                                                 {"lib_type", "2"},
                                                                 {"show_lib_type", "3"},
                                                                 {"sort_direction", "1"},
                                                                 {"version", "0"},
                                                                 {"p", std::to_string(p + 1)},
                                                                 {"n", "1000"}}));
  }
}

TEST_F(LibraryPlatformTest, ListFieldsDependOnTheListType) {
  // An empty page ends each list at once, so the three calls make exactly one request each and
  // sent[0] to sent[2] match list types 3, 4 and 7.
  ListReply(ScriptedReply::Json(Page({})));
  std::vector<LibraryRecord> items;
  ASSERT_EQ(model_.GetLibraryListFromServer(items, 3, 1, "x,y"), 0);
  ASSERT_EQ(model_.GetLibraryListFromServer(items, 4, 1, "x,y"), 0);
  ASSERT_EQ(model_.GetLibraryListFromServer(items, 7, 1, "x,y"), 0);
  const auto sent = fake_.Requests("Lib", "get_lib_list");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Field("show_lib_type"), "1");
  EXPECT_EQ(sent[1].Field("show_lib_type"), "1");
  EXPECT_EQ(sent[2].Field("show_lib_type"), "3");
  EXPECT_FALSE(sent[0].HasField("library_ids"));
  EXPECT_EQ(sent[2].Field("library_ids"), "x,y");
}

TEST_F(LibraryPlatformTest, PagingEndsOnAnEmptyPageNoPageInfoTheCapAndTheStopFlag) {
  // An empty page ends the list even when it claims a next page.
  ListReply(ScriptedReply::Json(Page({}, R"({"has_next_page":true})")));
  std::vector<LibraryRecord> items;
  EXPECT_EQ(model_.GetLibraryListFromServer(items, 1, 1, ""), 0);
  EXPECT_EQ(fake_.RequestCount(), 1u);

  fake_.ClearRequests();
  // This page has an item but no page_info, which counts as the last page.
  ListReply(ScriptedReply::Json(Page({Item("a", "A", 1)})));
  EXPECT_EQ(model_.GetLibraryListFromServer(items, 1, 1, ""), 1);
  EXPECT_EQ(fake_.RequestCount(), 1u);

  // A platform that always has a next page is cut off with an error.
  fake_.ClearRequests();
  ListReply(ScriptedReply::Json(Page({Item("a", "A", 1)}, R"({"has_next_page":true})")));
  // With the cap at 5, the fifth page still claims a next one. The list is then incomplete and is
  // reported as an error, since a merge would take the libraries it lacks for absent ones.
  model_.SetMaxListPages(5);
  items.clear();
  EXPECT_EQ(model_.GetLibraryListFromServer(items, 1, 1, ""), kLibraryListFailed);
  EXPECT_EQ(fake_.RequestCount(), 5u);

  fake_.ClearRequests();
  CModelSysSetting::Instance()->SetStopFlag(true);
  // Paging looks at the stop flag after a reply, so one request goes out even though the flag was
  // set before the call.
  EXPECT_EQ(model_.GetLibraryListFromServer(items, 1, 1, ""), kLibraryListInterrupted);
  EXPECT_EQ(fake_.RequestCount(), 1u);
}

// One bad reply and the code that fetching the list directly gives for it. The merge does not pass
// that code on and answers kLibraryListFailed in each case.
struct ReplyCase {
  const char* name;
  ScriptedReply reply;
  int code;
};

class ListReplyTest : public LibraryPlatformTest,
                      public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ListReplyTest, FailuresGiveTheirCodeAndMergeNothing) {
  Seed({Lib("Own", 1, 32, 0, "a")});
  ListReply(GetParam().reply);
  std::vector<LibraryRecord> items;
  EXPECT_EQ(model_.GetLibraryListFromServer(items, 1, 1, ""), GetParam().code);
  EXPECT_EQ(model_.UpdateLibraryListByType(1, 1), kLibraryListFailed);
  // The held library must survive: a failed list must not be taken for an empty one.
  EXPECT_EQ(Rows().size(), 1u);
}

// The status 500 case carries a well-formed page, so the status alone has to fail it. The noMsg
// case reports success but lacks a member the parser requires, which is a parse error and not a
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Replies, ListReplyTest,
    ::testing::Values(ReplyCase{"refused",
                                ScriptedReply::Json(R"({"result":false,"errno":9,"msg":"no"})"),
                                kLibraryListFailed},
                      ReplyCase{"status500", ScriptedReply::Status(500, Page({})), HTTP_POST_ERROR},
                      ReplyCase{"empty", ScriptedReply::Empty(), NULL_RESPONSE_ERROR},
                      ReplyCase{"emptyObject", ScriptedReply::Json("{}"), JSON_PARSE_ERROR},
                      ReplyCase{"noMsg",
                                ScriptedReply::Json(R"({"result":true,"errno":0,"data":[]})"),
                                JSON_PARSE_ERROR},
                      ReplyCase{"notJson", ScriptedReply::Text("<html>"), JSON_PARSE_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// A merge of one list: the local rows before, the platform's list, and the
// rows and the number of changes after.
struct MergeCase {
  const char* name;
  // The list type decides the class bit that the merge sets or clears: 1 goes with 32, 2 with 2, 3
  // with 4, 4 with 8, 5 with 16 and 6 with 1.
  int list_type;
  std::vector<LibraryRecord> before;
  std::vector<std::string> items;
  // Counts changed libraries, not items: in listType4NewAndAbsent one item is added and one absent
  // library is dropped, which makes 2.
  int changes;
  // Must be written in Brief's sorted order, because the lists are compared element by element.
  std::vector<std::string> after;
};

// Losing a list's bit has two outcomes. If other bits remain, just that bit goes: 4 | 2 without 4
// leaves class 2 and Status 0. If it was the last one, list type 1 deletes the row, while list
// types 2 to 5 keep the row and its bit and set Status 4.
class ListMergeTest : public LibraryPlatformTest,
                      public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ListMergeTest, MergesIntoTheLocalRows) {
  const MergeCase& c = GetParam();
  // The maps have to be loaded before the merge, so that it meets the held libraries in memory as
  // well as in the table.
  Seed(c.before);
  ListReply(ScriptedReply::Json(Page(c.items)));
  EXPECT_EQ(model_.UpdateLibraryListByType(c.list_type, 1), c.changes);
  EXPECT_EQ(Brief(Rows()), c.after);
  // The maps follow the table.
  std::vector<LibraryRecord> mapped = Mapped();
  // Checked apart from the table, because a merge that wrote rows without updating memory would
  // pass the check above.
  EXPECT_EQ(Brief(mapped), c.after);
  for (const LibraryRecord& r : mapped) {
    if (!r.LibraryID.empty()) {
      EXPECT_EQ(model_.GetLocalIDByLibraryID(r.LibraryID), r.LocalID);
    }
  }
}

// Sets the version that an item has to exceed before its data is written. With 2 held and 2 sent,
// the name "Changed" is ignored; with 1 held and 2 sent, the name "New" is stored.
LibraryRecord Versioned(LibraryRecord r, int64_t version) {
  r.Version = version;
  return r;
}

// Lib takes name, library type, class, Status and platform id. Names clash without regard to case,
// and the outcome depends on who holds the id. An item not held yet takes over the local library
// of its name, so one row remains. A held item gets a new name instead: "taken" meets "Taken",
// becomes "taken1" and is left with Status 2, while the other row stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListMergeTest,
    ::testing::Values(
        MergeCase{"newItemIsAdded", 1, {}, {Item("a", "A", 3)}, 1, {"a/A c32 (2,0) v3"}},
        MergeCase{"newerVersionIsWritten",
                  1,
                  {Versioned(Lib("Old", 1, 32 | 2, 0, "a"), 1)},
                  {Item("a", "New", 2)},
                  1,
                  {"a/New c34 (2,0) v2"}},
        MergeCase{"sameVersionWithTheBitStays",
                  1,
                  {Versioned(Lib("A", 1, 32, 0, "a"), 2)},
                  {Item("a", "Changed", 2)},
                  0,
                  {"a/A c32 (2,0) v2"}},
        MergeCase{"missingBitIsAdded",
                  1,
                  {Versioned(Lib("A", 1, 4, 0, "a"), 2)},
                  {Item("a", "A", 2)},
                  1,
                  {"a/A c36 (2,0) v2"}},
        MergeCase{"deletedOwnIsDeleted",
                  1,
                  {Lib("A", 1, 32, 0, "a")},
                  {Item("a", "A", 1, R"("delete":"0")")},
                  1,
                  {}},
        MergeCase{"deletedOwnKeepsItsOtherBits",
                  1,
                  {Lib("A", 1, 32 | 2, 0, "a")},
                  {Item("a", "A", 1, R"("delete":"0")")},
                  1,
                  {"a/A c2 (2,0) v0"}},
        MergeCase{"deletedAndNotHeldIsSkipped",
                  1,
                  {},
                  {Item("a", "A", 1, R"("delete":"0")")},
                  0,
                  {}},
        MergeCase{"newItemTakesOverTheLocalOwnOfItsName",
                  1,
                  {Lib("shared name", 1, 32, 1)},
                  {Item("a", "SHARED NAME", 4)},
                  1,
                  {"a/SHARED NAME c32 (2,0) v4"}},
        MergeCase{"heldItemClashingWithAnotherOwnIsRenamed",
                  1,
                  {Lib("Taken", 1, 32, 1), Versioned(Lib("Mine", 1, 32, 0, "a"), 1)},
                  {Item("a", "taken", 2)},
                  1,
                  {"/Taken c32 (1,1) v0", "a/taken1 c32 (1,2) v2"}},
        // A local own library that the list leaves out is not touched.
        MergeCase{"ownAbsentFromTheListStays",
                  1,
                  {Lib("Gone", 1, 32, 0, "g")},
                  {Item("a", "A", 1)},
                  1,
                  {"a/A c32 (2,0) v1", "g/Gone c32 (2,0) v0"}},
        MergeCase{"itemWithoutIdIsSkipped", 1, {}, {Item("", "NoId", 1)}, 0, {}},
        MergeCase{"uncollectedIsDropped",
                  2,
                  {Lib("C", 1, 2, 0, "c")},
                  {Item("c", "C", 1, R"("is_collect":"0")")},
                  1,
                  {"c/C c2 (2,4) v0"}},
        MergeCase{"uncollectedKeepsItsOtherBits",
                  2,
                  {Lib("C", 1, 2 | 4, 0, "c")},
                  {Item("c", "C", 1, R"("is_collect":"0")")},
                  1,
                  {"c/C c4 (2,0) v0"}},
        MergeCase{"collectedStaysCollected",
                  2,
                  {Lib("C", 1, 2, 0, "c")},
                  {Item("c", "C", 0, R"("is_collect":"1")")},
                  0,
                  {"c/C c2 (2,0) v0"}},
        MergeCase{"sharedAbsentIsDropped",
                  3,
                  {Lib("S", 1, 4, 0, "s")},
                  {},
                  1,
                  {"s/S c4 (2,4) v0"}},
        MergeCase{"sharedAbsentKeepsItsOtherBits",
                  3,
                  {Lib("S", 1, 4 | 2, 0, "s")},
                  {},
                  1,
                  {"s/S c2 (2,0) v0"}},
        MergeCase{"sharedOfTheOtherLibraryTypeStays",
                  3,
                  {Lib("S", 2, 4, 0, "s")},
                  {},
                  0,
                  {"s/S c4 (2,0) v0"}},
        MergeCase{"droppedComesBackWithTheBitAlone",
                  3,
                  {Lib("S", 1, 4 | 64, 4, "s")},
                  {Item("s", "S", 0, R"("delete":"0")")},
                  1,
                  {"s/S c4 (2,0) v0"}},
        MergeCase{"listType5DeletedIsDropped",
                  5,
                  {Lib("F", 1, 16, 0, "f")},
                  {Item("f", "F", 1, R"("delete":"0")")},
                  1,
                  {"f/F c16 (2,4) v0"}},
        MergeCase{"listType6NewIsAdded", 6, {}, {Item("n", "N", 2)}, 1, {"n/N c1 (2,0) v2"}},
        MergeCase{"listType4NewAndAbsent",
                  4,
                  {Lib("Old4", 1, 8, 0, "o")},
                  {Item("n", "New4", 1)},
                  2,
                  {"n/New4 c8 (2,0) v1", "o/Old4 c8 (2,4) v0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryPlatformTest, UpdateAllRunsTheFourListsOfBothKindsButCollectedSentences) {
  ListReply(ScriptedReply::Json(Page({})));
  EXPECT_EQ(model_.UpdateAllLibraryList(), 0);
  std::vector<std::string> asked;
  for (const auto& r : fake_.Requests("Lib", "get_lib_list"))
    asked.push_back(r.Field("type") + "/" + r.Field("lib_type"));
  // Sorted, so the check does not depend on the order in which the lists are asked. Seven pairs
  // remain of eight, as "2/2" is not requested.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"1/1", "1/2", "2/1", "3/1", "3/2", "4/1", "4/2"}));
}

TEST_F(LibraryPlatformTest, UpdateAllReportsAFailedMergeAndTheStopFlag) {
  Seed({Lib("Own", 1, 32, 0, "a")});
  ListReply(ScriptedReply::Json(R"({"result":false,"errno":5,"msg":"down"})"));
  // The single code covers all the merges; it does not tell which list failed.
  EXPECT_EQ(model_.UpdateAllLibraryList(), kLibraryListFailed);
  // Each list type stops at its first failure: one request per type.
  EXPECT_EQ(fake_.RequestCount(), 4u);
  EXPECT_EQ(Rows().size(), 1u);

  fake_.ClearRequests();
  CModelSysSetting::Instance()->SetStopFlag(true);
  EXPECT_EQ(model_.UpdateAllLibraryList(), kLibraryListInterrupted);
  // Here the flag is checked before anything is sent, unlike in paging, where one request still
  // goes out.
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

// The stop flag set while a list is paged ends the merges as interrupted,
// not as failed.
TEST_F(LibraryPlatformTest, AStopWhilePagingStaysAnInterruption) {
  Seed({Lib("Own", 1, 32, 0, "a")});
  // Each page claims a next one, so without a stop the paging would run into its cap and give
  // kLibraryListFailed. The delay leaves the other thread time to set the flag while a request is
  // still open.
  ListReply(ScriptedReply::Json(Page({Item("a", "Own", 1)}, R"({"has_next_page":true})"))
                .WithDelay(300));
  // The number both picks the call, 1 for a single merge and 4 for all lists, and says how many
  // requests to wait for before stopping.
  for (int merges : {1, 4}) {
    fake_.ClearRequests();
    // The round before left the flag set, and UpdateAllLibraryList would then return without a
    // request.
    CModelSysSetting::Instance()->SetStopFlag(false);
    std::thread stopper([&] {
      // If the requests do not arrive in time the flag stays unset, and the check of rc fails
      // instead of the thread waiting forever.
      if (fake_.WaitForRequests(merges, std::chrono::seconds(20)))
        CModelSysSetting::Instance()->SetStopFlag(true);
    });
    const int rc = merges == 1 ? model_.UpdateLibraryListByType(3, 1) : model_.UpdateAllLibraryList();
    // Joined before rc is checked, so the thread has ended before the next round clears the flag.
    stopper.join();
    EXPECT_EQ(rc, tessarin::kLibraryListInterrupted) << merges;
  }
}

TEST_F(LibraryPlatformTest, CreateSendsTheLibraryAndStoresThePlatformId) {
  // The name is not ASCII, so the field check below also covers how such text gets through the
  // form encoding.
  LibraryRecord r = Lib("术语库", 2, 32, 1);
  r.CateName = "";
  r.Shared = 1;
  r.Explain = "why";
  // Insert gives r its LocalID, which the id lookup below is compared with.
  ASSERT_EQ(Insert(r), 1);
  fake_.SetReply("Lib", "create_lib",
                 ScriptedReply::Json(
                     R"({"result":true,"errno":0,"msg":"","data":{"library_id":"P-1"}})"));
  EXPECT_EQ(model_.CreateLibraryOnServer(r), 1);
  // Storing the platform id also settles the state: the row was inserted with Status 1 and now
  // reads sync 2, Status 0.
  EXPECT_EQ(Brief(Rows()), (std::vector<std::string>{"P-1/术语库 c32 (2,0) v0"}));
  EXPECT_EQ(model_.GetLocalIDByLibraryID("P-1"), r.LocalID);
  const auto sent = fake_.Requests("Lib", "create_lib");
  ASSERT_EQ(sent.size(), 1u);
  // label_name and share come from the record too, and an empty value is sent as an empty field
  // rather than left out.
  EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"token", "tok-1"},
                                                               {"lib_type", "2"},
                                                               {"library_name", "术语库"},
                                                               {"source_language_id", "2"},
                                                               {"target_language_id", "1"},
                                                               {"label_name", ""},
                                                               {"share", "1"},
                                                               {"explain", "why"}}));
}

struct CreateCase {
  const char* name;
  ScriptedReply reply;
  int code;
  // The platform id expected in the row afterwards; an empty text means that none was stored.
  const char* stored_id;
};

class CreateReplyTest : public LibraryPlatformTest,
                        public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateReplyTest, RefusalsAndBadRepliesStoreOnlyAKnownId) {
  LibraryRecord r = Lib("L", 1, 32, 1);
  ASSERT_EQ(Insert(r), 1);
  fake_.SetReply("Lib", "create_lib", GetParam().reply);
  ts_testing::LogCapture log;
  EXPECT_EQ(model_.CreateLibraryOnServer(r), GetParam().code);
  const auto rows = Rows();
  // A failed create neither removes the local row nor adds a second one, so the library can be
  // offered again.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LibraryID, GetParam().stored_id);
  // The log line belongs to a refusal by the platform; transport and parse errors are not checked
  // for it.
  if (GetParam().code == kLibraryCreateRefused) {
    EXPECT_TRUE(log.Contains("Server create library failed! ErrMsg="));
  }
}

// A refusal with errno 1006 means the library already exists there, so the id in data is worth
// keeping: the number 88 is stored as the text "88". With errno 7 the same data is ignored. An
// accepted reply without a library_id is a parse error, because there is nothing to store.
INSTANTIATE_TEST_SUITE_P(
    Replies, CreateReplyTest,
    ::testing::Values(
        CreateCase{"existsWithId",
                   ScriptedReply::Json(R"({"result":false,"errno":1006,"msg":"dup","data":88})"),
                   kLibraryCreateRefused, "88"},
        CreateCase{"existsWithoutId",
                   ScriptedReply::Json(R"({"result":false,"errno":1006,"msg":"dup"})"),
                   kLibraryCreateRefused, ""},
        CreateCase{"otherRefusalWithData",
                   ScriptedReply::Json(R"({"result":false,"errno":7,"msg":"no","data":88})"),
                   kLibraryCreateRefused, ""},
        CreateCase{"acceptedWithoutId",
                   ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","data":{}})"),
                   JSON_PARSE_ERROR, ""},
        CreateCase{"noErrno", ScriptedReply::Json(R"({"result":true,"msg":""})"), JSON_PARSE_ERROR,
                   ""},
        CreateCase{"unreachable", ScriptedReply::Status(502), HTTP_POST_ERROR, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryPlatformTest, AddAndCommitRenamesAClashAndReportsThePlatformStep) {
  // This library holds the name locally and has no platform id, so the clash is found without
  // asking the platform.
  Seed({Lib("Name", 1, 32, 1)});
  // The replies are queued in call order: the first add is accepted and the second refused.
  fake_.QueueReply("Lib", "create_lib",
                   ScriptedReply::Json(
                       R"({"result":true,"errno":0,"msg":"","data":{"library_id":"P-2"}})"));
  fake_.QueueReply("Lib", "create_lib",
                   ScriptedReply::Json(R"({"result":false,"errno":3,"msg":"no"})"));
  // Class and Status are passed as 0. The rows at the end show class 32 for both adds and Status 1
  // for the refused one, so the call sets them itself.
  LibraryRecord r = Lib("name", 1, 0, 0);
  EXPECT_EQ(model_.AddLibraryAndCommit(r), 1);
  // The rename comes before the request, so the platform and the local row get the same name.
  EXPECT_EQ(fake_.Requests()[0].Field("library_name"), "name1");
  LibraryRecord again = Lib("Other", 1, 0, 0);
  // The 0 speaks for the platform step alone: the row "Other" is still added and waits with Status
  // 1 for a later commit.
  EXPECT_EQ(model_.AddLibraryAndCommit(again), 0);
  EXPECT_EQ(Brief(Rows()), (std::vector<std::string>{"/Name c32 (1,1) v0", "/Other c32 (1,1) v0",
                                                     "P-2/name1 c32 (2,0) v0"}));
}

TEST_F(LibraryPlatformTest, CommitOffersEveryLibraryWithoutPlatformId) {
  // Two of the four rows qualify. "Synced" already has a platform id, and "Deleted" has Status 16,
  // which keeps it out of the loaded map.
  Seed({Lib("New1", 1, 32, 1), Lib("New2", 2, 32, 2), Lib("Synced", 1, 32, 0, "s"),
        Lib("Deleted", 1, 32, 16)});
  fake_.SetReply("Lib", "create_lib",
                 ScriptedReply::Json(R"({"result":false,"errno":3,"msg":"no"})"));
  // True although each create was refused: the result says that the commit ran through, not that
  // the platform took the libraries.
  EXPECT_TRUE(model_.CommitLibraryListChange());
  std::vector<std::string> names;
  for (const auto& r : fake_.Requests("Lib", "create_lib")) names.push_back(r.Field("library_name"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"New1", "New2"}));
  // Both are offered again, because the refusals stored no id, and the count of 2 includes refused
  // ones.
  EXPECT_EQ(model_.CommitAddLibrary(), 2);

  fake_.ClearRequests();
  CModelSysSetting::Instance()->SetStopFlag(true);
  // A stop gives false and sends nothing, although both libraries still lack an id.
  EXPECT_FALSE(model_.CommitLibraryListChange());
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

}  // namespace
}  // namespace model_test
