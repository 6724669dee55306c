// The merge of remote hits into local ones, the sort and the filter, up to
// the reply JSON, without a servant: golden reply strings.
#include "tessarin/svc_inf_impl/servant_match_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/result_codes.h"

namespace {

using tessarin::MatchReplyJson;
using tessarin::ParseRemoteMatchRet;

struct Local {
  int lib;
  int local_id;
  const char* source;
  const char* target;
  const char* server_id;
  int64_t version;
  int status;
  int level;
  int64_t modify_time;
  int rate;  // sentences only
};

CorpusRecord Record(const Local& l) {
  CorpusRecord r;
  r.LibraryLocalID = l.lib;
  r.LocalID = l.local_id;
  r.Source = l.source;
  r.Target = l.target;
  r.ServerID = l.server_id;
  r.Version = l.version;
  r.Status = l.status;
  r.Level = l.level;
  r.CreatorID = "u1";
  r.CreateTime = 1;
  r.LocalModifyTime = l.modify_time;
  return r;
}

rapidjson::Document Hits(const std::vector<Local>& locals, bool sentence) {
  rapidjson::Document hits(rapidjson::kArrayType);
  for (const Local& l : locals) {
    hits.PushBack(tessarin::MatchHitToJson(Record(l), hits.GetAllocator(),
                                           sentence ? std::optional<int>(l.rate) : std::nullopt),
                  hits.GetAllocator());
  }
  return hits;
}

// A remote item of the platform's reply.
std::string Item(const char* id, const char* lib, const char* source, const char* target,
                 const char* rate = nullptr) {
  std::string item = std::string(R"({"id":")") + id + R"(","lib_id":")" + lib +
                     R"(","source":")" + source + R"(","target":")" + target +
                     R"(","creator":"r","create_time":"1000","last_modify_time":"2000")";
  if (rate) item += std::string(R"(,"match_rate":)") + rate;
  return item + "}";
}

std::string Body(const std::vector<std::string>& terms, const std::vector<std::string>& sents) {
  auto join = [](const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
    return s;
  };
  return R"({"result":true,"data":{"match_term":[)" + join(terms) + R"(],"match_sent":[)" +
         join(sents) + "]}}";
}

const std::map<std::string, int> kPlatformIds = {{"P1", 1}, {"P2", 2}, {"P3", 3}, {"P9", 9}};

int LocalIdOf(const std::string& id) {
  auto it = kPlatformIds.find(id);
  return it == kPlatformIds.end() ? -112 : it->second;
}

std::string Reply(const std::string& terms, const std::string& sents) {
  return R"({"data":{"match_term":[)" + terms + R"(],"match_sent":[)" + sents +
         R"(]},"result":true,"errno":0,"msg":"success"})";
}

// Term hits: a remote repeat of a local hit is dropped, a remote hit of a
// local entry of higher version is dropped, a library that was not
// requested is ignored, a remote-only hit is added; levels 5, 5, 3 come
// out 5, 5, 3 with the later of the two fives first, the remote hit (level
// 0) last.
TEST(MatchMerge, TermHitsGolden) {
  rapidjson::Document terms = Hits({{1, 11, "valve", "Ventil", "", 0, 1, 3, 100, 0},
                                    {1, 12, "pump", "Pumpe", "s12", 3, 0, 5, 200, 0},
                                    {2, 21, "seal", "Dichtung", "", 0, 1, 5, 300, 0}},
                                   false);
  rapidjson::Document sents(rapidjson::kArrayType);
  const std::string body = Body({Item("r1", "P1", "valve", "Ventil"),
                                 Item("s12", "P1", "pump", "Pumpe neu"),
                                 Item("r9", "P9", "valve", "Klappe"),
                                 Item("r5", "P2", "gasket", "Dichtung")},
                                {});
  ASSERT_EQ(ParseRemoteMatchRet("P1,P2", "", body, LocalIdOf, terms, sents), 0);
  EXPECT_EQ(MatchReplyJson(terms, sents, 90),
            Reply(R"({"source":"seal","target":"Dichtung","lib_id":2,"local_id":21,"creator":"u1","id":"","is_check":false},)"
                  R"({"source":"pump","target":"Pumpe","lib_id":1,"local_id":12,"creator":"u1","id":"s12","is_check":false},)"
                  R"({"source":"valve","target":"Ventil","lib_id":1,"local_id":11,"creator":"u1","id":"","is_check":false},)"
                  R"({"source":"gasket","target":"Dichtung","lib_id":2,"local_id":0,"creator":"r","id":"r5","is_check":true})",
                  ""));
}

// Sentence hits at a minimum rate of 70: a remote hit replaces a synced
// local one of version 0 (local_id 0, is_check true), gives way to one of
// version 3, replaces one deleted locally; a deleted local hit without a
// remote counterpart and a remote hit of rate 65 are not in the reply; a
// rate given as text counts.
TEST(MatchMerge, SentenceHitsGolden) {
  rapidjson::Document terms(rapidjson::kArrayType);
  rapidjson::Document sents = Hits({{3, 31, "the valve is open", "V offen", "x31", 0, 0, 0, 10, 90},
                                    {3, 32, "the valve is shut", "V zu", "x32", 3, 0, 0, 10, 80},
                                    {3, 33, "the valve leaks", "V leckt", "x33", 0, 16, 0, 10, 75},
                                    {3, 34, "the valve is old", "V alt", "x34", 0, 16, 0, 10, 99}},
                                   true);
  const std::string body =
      Body({}, {Item("x31", "P3", "the valve is open", "Ventil offen", "95"),
                Item("x32", "P3", "the valve is shut", "Ventil zu", "85"),
                Item("x33", "P3", "the valve leaks", "Ventil leckt", "75"),
                Item("r40", "P3", "a valve", "ein Ventil", "65"),
                Item("r41", "P3", "valves", "Ventile", R"("72")")});
  ASSERT_EQ(ParseRemoteMatchRet("", "P3", body, LocalIdOf, terms, sents), 0);
  EXPECT_EQ(MatchReplyJson(terms, sents, 70),
            Reply("",
                  R"({"source":"the valve is open","target":"Ventil offen","lib_id":3,"local_id":0,"creator":"r","id":"x31","is_check":true,"match_rate":95},)"
                  R"({"source":"the valve is shut","target":"V zu","lib_id":3,"local_id":32,"creator":"u1","id":"x32","is_check":false,"match_rate":80},)"
                  R"({"source":"the valve leaks","target":"Ventil leckt","lib_id":3,"local_id":0,"creator":"r","id":"x33","is_check":true,"match_rate":75},)"
                  R"({"source":"valves","target":"Ventile","lib_id":3,"local_id":0,"creator":"r","id":"r41","is_check":true,"match_rate":72})"));
}

// Term hits are never dropped for their rate; equal hits are reported once;
// two entries that never reached the platform, identical but in two
// libraries, are both kept.
TEST(MatchMerge, SortKeepsTheFirstOfEqualHitsAndUnsyncedPairsOfTwoLibraries) {
  rapidjson::Document terms = Hits({{1, 11, "valve", "Ventil", "", 0, 1, 0, 100, 0},
                                    {1, 11, "valve", "Ventil", "", 0, 1, 0, 100, 0},
                                    {2, 21, "valve", "Ventil", "", 0, 1, 0, 100, 0},
                                    {2, 22, "valve", "Ventil", "s1", 0, 0, 0, 50, 0},
                                    {1, 13, "valve", "Ventil", "s1", 0, 0, 0, 40, 0}},
                                   false);
  rapidjson::Document sents(rapidjson::kArrayType);
  EXPECT_EQ(MatchReplyJson(terms, sents, 100),
            Reply(R"({"source":"valve","target":"Ventil","lib_id":1,"local_id":11,"creator":"u1","id":"","is_check":false},)"
                  R"({"source":"valve","target":"Ventil","lib_id":2,"local_id":21,"creator":"u1","id":"","is_check":false})",
                  ""));
}

struct BodyCase {
  const char* name;
  std::string body;
};

class MatchMergeBadBody : public ::testing::TestWithParam<BodyCase> {};

// A reply that cannot be read adds no remote hit; the local ones stay.
TEST_P(MatchMergeBadBody, AddsNoRemoteHit) {
  rapidjson::Document terms = Hits({{1, 11, "valve", "Ventil", "", 0, 1, 0, 100, 0}}, false);
  rapidjson::Document sents(rapidjson::kArrayType);
  EXPECT_EQ(ParseRemoteMatchRet("P1", "P1", GetParam().body, LocalIdOf, terms, sents),
            JSON_PARSE_ERROR);
  EXPECT_EQ(terms.Size(), 1u);
  EXPECT_EQ(sents.Size(), 0u);
}

const std::string kOneTerm = Item("r1", "P1", "pump", "Pumpe");

INSTANTIATE_TEST_SUITE_P(
    Bodies, MatchMergeBadBody,
    ::testing::Values(
        BodyCase{"Empty", ""}, BodyCase{"NotJson", "<html>busy</html>"},
        BodyCase{"Truncated", Body({kOneTerm}, {}).substr(0, 40)},
        BodyCase{"NoMatchSent", R"({"result":true,"data":{"match_term":[)" + kOneTerm + "]}}"},
        BodyCase{"NoResult", R"({"data":{"match_term":[],"match_sent":[]}})"},
        BodyCase{"DataNotObject", R"({"result":true,"data":[1]})"},
        BodyCase{"MatchTermNotArray", R"({"result":true,"data":{"match_term":{},"match_sent":[]}})"},
        BodyCase{"ArrayAtTop", "[" + kOneTerm + "]"},
        BodyCase{"DeepNesting", std::string(100000, '[') + std::string(100000, ']')},
        BodyCase{"TrailingGarbage", Body({kOneTerm}, {}) + "x"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

struct ItemCase {
  const char* name;
  std::string item;
};

class MatchMergeBadItem : public ::testing::TestWithParam<ItemCase> {};

// An item with a missing or mistyped member is skipped; the good item
// beside it still counts.
TEST_P(MatchMergeBadItem, IsSkippedAndTheOthersCount) {
  rapidjson::Document terms(rapidjson::kArrayType);
  rapidjson::Document sents(rapidjson::kArrayType);
  const std::string good = Item("g1", "P1", "good", "gut", "80");
  ASSERT_EQ(ParseRemoteMatchRet("P1", "P1", Body({}, {GetParam().item, good}), LocalIdOf, terms,
                                sents),
            0);
  ASSERT_EQ(sents.Size(), 1u);
  EXPECT_STREQ(sents[0]["id"].GetString(), "g1");
}

INSTANTIATE_TEST_SUITE_P(
    Items, MatchMergeBadItem,
    ::testing::Values(
        ItemCase{"NotAnObject", "17"},
        ItemCase{"NoId", R"({"lib_id":"P1","source":"a","target":"b","creator":"r","create_time":"1","last_modify_time":"1","match_rate":90})"},
        ItemCase{"IdNumber", R"({"id":5,"lib_id":"P1","source":"a","target":"b","creator":"r","create_time":"1","last_modify_time":"1","match_rate":90})"},
        ItemCase{"LibIdNumber", R"({"id":"x","lib_id":1,"source":"a","target":"b","creator":"r","create_time":"1","last_modify_time":"1","match_rate":90})"},
        ItemCase{"SourceNull", R"({"id":"x","lib_id":"P1","source":null,"target":"b","creator":"r","create_time":"1","last_modify_time":"1","match_rate":90})"},
        ItemCase{"TimeNotDecimal", R"({"id":"x","lib_id":"P1","source":"a","target":"b","creator":"r","create_time":"1e3","last_modify_time":"1","match_rate":90})"},
        ItemCase{"TimeBeyond64Bits", R"({"id":"x","lib_id":"P1","source":"a","target":"b","creator":"r","create_time":"99999999999999999999","last_modify_time":"1","match_rate":90})"},
        ItemCase{"NoRate", Item("x", "P1", "a", "b")},
        ItemCase{"RateFraction", Item("x", "P1", "a", "b", "85.5")},
        ItemCase{"RateBeyond32Bits", Item("x", "P1", "a", "b", "4294967296")},
        ItemCase{"RateTextNotDecimal", Item("x", "P1", "a", "b", R"("85%")")},
        ItemCase{"RateBool", Item("x", "P1", "a", "b", "true")}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return info.param.name; });

// A platform library without a local one, or an item of a library that was
// not requested, adds nothing.
TEST(MatchMerge, ItemsOfUnknownOrUnrequestedLibrariesAreIgnored) {
  rapidjson::Document terms(rapidjson::kArrayType);
  rapidjson::Document sents(rapidjson::kArrayType);
  const std::string body = Body({Item("a", "P7", "a", "b"), Item("b", "P2", "a", "b"),
                                 Item("c", "", "a", "b")},
                                {});
  // P7 has no local library; P2 was not asked for; "" names no library.
  ASSERT_EQ(ParseRemoteMatchRet("P7,,P1", "", body, LocalIdOf, terms, sents), 0);
  EXPECT_EQ(terms.Size(), 0u);
}

struct MergeCase {
  const char* name;
  Local local;
  const char* remote_id;  // the remote hit: lib 1, "valve" -> "Klappe" unless the target is given
  const char* remote_target;
  // The array after the merge: the local ids in order (0 = the remote hit).
  std::vector<int> after;
};

class MatchMergeOne : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MatchMergeOne, Merges) {
  const MergeCase& c = GetParam();
  rapidjson::Document hits = Hits({c.local}, false);
  CorpusRecord remote;
  remote.LibraryLocalID = 1;
  remote.Source = "valve";
  remote.Target = c.remote_target;
  remote.ServerID = c.remote_id;
  remote.CheckTime = 1;
  tessarin::MergeLocalAndRemote(remote, hits, false, 0);
  std::vector<int> after;
  for (const rapidjson::Value& item : hits.GetArray()) after.push_back(item["local_id"].GetInt());
  EXPECT_EQ(after, c.after) << JsonToString(hits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchMergeOne,
    ::testing::Values(
        // Same library, source and target: a repeat.
        MergeCase{"Repeat", {1, 5, "valve", "Klappe", "s9", 0, 0, 0, 1, 0}, "s5", "Klappe", {5}},
        // Changed locally, same id or none: the local change is newer.
        MergeCase{"ChangedLocally", {1, 5, "valve", "Ventil", " s5 ", 0, 2, 0, 1, 0}, "s5", "Klappe", {5}},
        MergeCase{"ChangedLocallyNoId", {1, 5, "valve", "Ventil", "", 0, 2, 0, 1, 0}, "s5", "Klappe", {5}},
        // Synced at version 0: the remote hit replaces it.
        MergeCase{"SameIdVersion0", {2, 5, "pump", "Pumpe", "s5", 0, 0, 0, 1, 0}, "s5", "Klappe", {0}},
        MergeCase{"SameIdVersion3", {2, 5, "pump", "Pumpe", "s5", 3, 0, 0, 1, 0}, "s5", "Klappe", {5}},
        MergeCase{"SameIdDeleted", {2, 5, "pump", "Pumpe", "s5", 3, 16, 0, 1, 0}, "s5", "Klappe", {0}},
        MergeCase{"SameIdChangedLocally", {2, 5, "pump", "Pumpe", "s5", 0, 2, 0, 1, 0}, "s5", "Klappe", {5}},
        MergeCase{"OtherEntry", {2, 5, "pump", "Pumpe", "s6", 0, 0, 0, 1, 0}, "s5", "Klappe", {5, 0}},
        // An empty server id on both sides names no entry: both stay.
        MergeCase{"EmptyIds", {2, 5, "pump", "Pumpe", "", 0, 1, 0, 1, 0}, "", "Klappe", {5, 0}},
        MergeCase{"EmptyIdsDeleted", {2, 5, "pump", "Pumpe", "", 0, 16, 0, 1, 0}, "", "Klappe", {5, 0}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Items without "id", "lib_id" or "local_id" of the right type are passed
// over; a hit array that is no array is left alone.
TEST(MatchMerge, MalformedItemsArePassedOver) {
  rapidjson::Document hits;
  hits.Parse(R"([{"lib_id":1,"local_id":5,"source":"valve","target":"Klappe"},)"
             R"({"id":"s5","lib_id":"1","local_id":5,"source":"valve","target":"Klappe"},)"
             R"(7])");
  CorpusRecord remote;
  remote.LibraryLocalID = 1;
  remote.Source = "valve";
  remote.Target = "Klappe";
  remote.ServerID = "s5";
  tessarin::MergeLocalAndRemote(remote, hits, false, 0);
  EXPECT_EQ(hits.Size(), 4u);

  rapidjson::Document object(rapidjson::kObjectType);
  tessarin::MergeLocalAndRemote(remote, object, false, 0);
  EXPECT_TRUE(object.IsObject());
  EXPECT_EQ(object.MemberCount(), 0u);
}

// Two equal remote hits: the second is a repeat of the first.
TEST(MatchMerge, ALaterRemoteHitMeetsTheOnesBeforeIt) {
  rapidjson::Document terms(rapidjson::kArrayType);
  rapidjson::Document sents(rapidjson::kArrayType);
  const std::string body = Body({Item("r1", "P1", "pump", "Pumpe"), Item("r1", "P1", "pump", "Pumpe")}, {});
  ASSERT_EQ(ParseRemoteMatchRet("P1", "", body, LocalIdOf, terms, sents), 0);
  EXPECT_EQ(terms.Size(), 1u);
}

}  // namespace
