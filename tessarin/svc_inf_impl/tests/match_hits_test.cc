// The hit item of a match and its reading back.
#include "tessarin/svc_inf_impl/match_hits.h"

#include <gtest/gtest.h>

#include "tessarin/common/common_utils.h"

namespace {

// Checks the JSON item that stands for a match hit: its exact text, its reading back into a
// record, and the rule for when two hits are the same. Entry supplies the record for the first
// two, with quotes, an umlaut and a version beyond 32 bits. The item carries what sorting and
// merging need, while the reply form is cut down to what the client gets.
CorpusRecord Entry() {
  CorpusRecord r;
  r.LocalID = 17;
  r.ServerID = "s17";
  r.LibraryLocalID = 3;
  r.Source = "Ärger \"quoted\"";
  r.Target = "trouble";
  r.Level = 4;
  r.CreatorID = "u1";
  r.CreateTime = 100;
  r.LastModifyTime = 300;
  r.LocalModifyTime = 200;
  r.CheckTime = 9;
  r.Version = int64_t{1} << 40;
  r.Status = 2;
  return r;
}

TEST(MatchHits, TheHitItemGolden) {
  // modify_time is 300, the later of the two modification times in Entry; the reply form below
  // leaves it out along with level, version and status.
  rapidjson::Document doc;
  EXPECT_EQ(JsonToString(tessarin::MatchHitToJson(Entry(), doc.GetAllocator(), 83)),
            R"({"source":"Ärger \"quoted\"","target":"trouble","lib_id":3,"local_id":17,)"
            R"("creator":"u1","id":"s17","is_check":true,"modify_time":"300","level":4,)"
            R"("version":1099511627776,"status":2,"match_rate":83})");
  EXPECT_EQ(JsonToString(tessarin::MatchHitToReply(Entry(), false, doc.GetAllocator())),
            R"({"source":"Ärger \"quoted\"","target":"trouble","lib_id":3,"local_id":17,)"
            R"("creator":"u1","id":"s17","is_check":true})");
}

TEST(MatchHits, AHitReadsBackAsTheSortNeedsIt) {
  // Owns the allocator behind the item's values, so it has to outlive the item.
  rapidjson::Document doc;
  const rapidjson::Value item = tessarin::MatchHitToJson(Entry(), doc.GetAllocator(), 83);
  const CorpusRecord r = tessarin::MatchHitFromJson(item, true);
  EXPECT_EQ(r.Source, "Ärger \"quoted\"");
  EXPECT_EQ(r.LocalID, 17);
  EXPECT_EQ(r.LibraryLocalID, 3);
  EXPECT_EQ(r.ServerID, "s17");
  // The item keeps just is_check, so the time 9 comes back as 1, meaning checked.
  EXPECT_EQ(r.CheckTime, 1);
  EXPECT_EQ(r.LastModifyTime, 300);
  EXPECT_EQ(r.MatchRate, 83);
  EXPECT_EQ(r.Level, 4);
  EXPECT_EQ(tessarin::MatchHitFromJson(item, false).MatchRate, 0) << "terms carry no rate";
}

struct SameCase {
  const char* name;
  int lib_b;
  const char* server_a;
  const char* server_b;
  const char* target_b;
  bool same;
};

class MatchHitsSame : public ::testing::TestWithParam<SameCase> {};

// Side a is fixed to library 1 and "Ventil"; the case varies the rest.
TEST_P(MatchHitsSame, Decides) {
  const SameCase& c = GetParam();
  CorpusRecord a, b;
  a.Source = b.Source = "valve";
  a.Target = "Ventil";
  b.Target = c.target_b;
  a.LibraryLocalID = 1;
  b.LibraryLocalID = c.lib_b;
  a.ServerID = c.server_a;
  b.ServerID = c.server_b;
  EXPECT_EQ(tessarin::IsSameMatchHit(a, b), c.same);
}

// Source and target must be equal to the letter, so "ventil" differs from "Ventil" even with the
// same library and id. Beyond that, the same library or the same server id is enough, but two
// empty ids do not count as equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchHitsSame,
    ::testing::Values(SameCase{"SameLibrary", 1, "", "", "Ventil", true},
                      SameCase{"SameServerId", 2, "s1", "s1", "Ventil", true},
                      SameCase{"UnsyncedInTwoLibraries", 2, "", "", "Ventil", false},
                      SameCase{"OtherServerIds", 2, "s1", "s2", "Ventil", false},
                      SameCase{"OtherTarget", 1, "s1", "s1", "ventil", false}),
    [](const ::testing::TestParamInfo<SameCase>& info) { return info.param.name; });

}  // namespace
