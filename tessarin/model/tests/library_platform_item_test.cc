// Platform library items read into records.
#include "tessarin/model/library_platform_item.h"

#include <gtest/gtest.h>

#include <string>

using tessarin::LibraryFromGroupItem;
using tessarin::LibraryFromListItem;
using tessarin::ReplyExcerpt;

namespace {

rapidjson::Document Parse(const std::string& json) {
  rapidjson::Document d;
  d.Parse(json.c_str());
  // A malformed literal is reported with its text, but the test goes on.
  EXPECT_FALSE(d.HasParseError()) << json;
  return d;
}

// The numbers are given as strings. create_time is 2^33 and version is above 2^32, so reading
// either through 32 bits would show, and the two timestamps checked one apart would reveal swapped
// fields.
const char kFullItem[] = R"({
  "library_id": "L-1", "library_name": "名", "source_language_id": "2",
  "target_language_id": "1", "label_ids": "3,4", "explain": "ex", "count": "12",
  "owner_type": "2", "owner_id": "o", "create_user_id": "c", "create_time": "8589934592",
  "last_modify_user_id": "m", "last_modify_time": "1700000000", "share": "1",
  "share_time": "1700000001", "share_hot": "5", "collect_score": "6", "type": "2",
  "version": "12345678901", "delete": "1", "manager_id": "mg", "category": "cat",
  "private_memo": "memo"})";

TEST(LibraryPlatformItem, ListItemFillsEveryMappedField) {
  const LibraryRecord r = LibraryFromListItem(Parse(kFullItem), 3);
  EXPECT_EQ(r.LibraryID, "L-1");
  EXPECT_EQ(r.LibraryName, "名");
  EXPECT_EQ(r.SrcLangID, 2);
  EXPECT_EQ(r.TarLangID, 1);
  EXPECT_EQ(r.Labels, "3,4");
  EXPECT_EQ(r.Explain, "ex");
  // The single "count" member fills both counters for a list item; a group item fills only Count.
  EXPECT_EQ(r.Count.load(), 12);
  EXPECT_EQ(r.ServerCount, 12);
  EXPECT_EQ(r.OwnerType, 2);
  EXPECT_EQ(r.OwnerID, "o");
  EXPECT_EQ(r.CreatorID, "c");
  EXPECT_EQ(r.CreateTime, int64_t{1} << 33);
  EXPECT_EQ(r.LastModifyUserID, "m");
  EXPECT_EQ(r.LastModifyTime, 1700000000);
  EXPECT_EQ(r.Shared, 1);
  EXPECT_EQ(r.SharedTime, 1700000001);
  EXPECT_EQ(r.SharedHot, 5);
  EXPECT_EQ(r.SharedScore, 6);
  EXPECT_EQ(r.LibraryType, 2);
  EXPECT_EQ(r.Version, 12345678901LL);
  EXPECT_EQ(r.ManagerUserID, "mg");
  EXPECT_EQ(r.CateName, "cat");
  EXPECT_EQ(r.PrivateMemo, "memo");
  // The item has no member for the class or the sync status, so the reader supplies them; 4 is the
  // class expected with list type 3.
  EXPECT_EQ(r.LibraryClass, 4);
  EXPECT_EQ(r.SyncStatus, 2);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.LocalID, 0);
  EXPECT_EQ(r.IndexTime, 0);
}

struct StatusCase {
  // JSON text spliced in after library_id, so it starts with a comma unless it is empty.
  const char* members;
  int list_type;
  int status;
};

class ListItemStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ListItemStatus, OnlyDeleteOneIsLiveAndUncollectingCountsInListTwoOnly) {
  const std::string json = std::string(R"({"library_id":"L")") + GetParam().members + "}";
  EXPECT_EQ(LibraryFromListItem(Parse(json), GetParam().list_type).Status, GetParam().status);
}

// A "delete" of 1, as string or number, gives status 0; 0, 2 or a missing member gives 16. In list
// type 2, is_collect "0" also gives 16, while a missing is_collect leaves the item live. List type
// 1 ignores is_collect.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListItemStatus,
    ::testing::Values(StatusCase{R"(,"delete":"1")", 1, 0}, StatusCase{R"(,"delete":"0")", 1, 16},
                      StatusCase{R"(,"delete":"2")", 1, 16}, StatusCase{"", 1, 16},
                      StatusCase{R"(,"delete":1)", 1, 0},
                      StatusCase{R"(,"delete":"1","is_collect":"0")", 2, 16},
                      StatusCase{R"(,"delete":"1","is_collect":"1")", 2, 0},
                      StatusCase{R"(,"delete":"1")", 2, 0},
                      StatusCase{R"(,"delete":"1","is_collect":"0")", 1, 0}));

TEST(LibraryPlatformItem, GroupItemIsAGroupLibraryWithItsCountOnly) {
  const LibraryRecord primary = LibraryFromGroupItem(Parse(kFullItem), true);
  EXPECT_EQ(primary.LibraryClass, 64);
  EXPECT_EQ(primary.GroupLibType, 1);
  EXPECT_EQ(primary.Count.load(), 12);
  EXPECT_EQ(primary.ServerCount, 0);
  EXPECT_EQ(primary.Status, 0);
  EXPECT_EQ(primary.SyncStatus, 2);
  // The flag alone decides GroupLibType, since the item is the same in both calls.
  EXPECT_EQ(LibraryFromGroupItem(Parse(kFullItem), false).GroupLibType, 0);
}

TEST(LibraryPlatformItem, MembersOfOtherShapesReadAsEmptyOrZero) {
  // The number 7 becomes the text "7" and null becomes empty. " 42abc" reads as 42: leading space
  // is skipped and reading stops at the first non-digit. "x1" has no leading digits and gives 0,
  // as does the array, while "-3" keeps its sign.
  const LibraryRecord r = LibraryFromListItem(
      Parse(R"({"library_id":7,"library_name":null,"count":" 42abc","version":"x1",)"
            R"("type":[],"share":"-3"})"),
      1);
  EXPECT_EQ(r.LibraryID, "7");
  EXPECT_EQ(r.LibraryName, "");
  EXPECT_EQ(r.Count.load(), 42);
  EXPECT_EQ(r.Version, 0);
  EXPECT_EQ(r.LibraryType, 0);
  EXPECT_EQ(r.Shared, -3);
  // A root that is not an object must give an empty record, not a failure.
  EXPECT_EQ(LibraryFromListItem(Parse("[1]"), 1).LibraryID, "");
}

TEST(LibraryPlatformItem, ExcerptCutsLongBodies) {
  EXPECT_EQ(ReplyExcerpt("short"), "short");
  const std::string cut = ReplyExcerpt(std::string(1000, 'x'));
  // The three dots come on top of the 300 characters kept, so the result is 303 long.
  EXPECT_EQ(cut, std::string(300, 'x') + "...");
}

}  // namespace
