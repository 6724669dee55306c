// The library and entry replies pinned byte for byte, and the RPC record of
// a library, for values that the operations never produce by themselves
// (versions beyond 32 bits, times beyond 2038).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "tessarin/svc_inf_impl/servant_records.h"

namespace {

// Checks how library and entry records become reply text and RPC records, without starting a
// servant. Helpers derives from the servant class just to make its static conversion helpers
// callable from the tests. SampleLibrary supplies one filled record, Envelope the frame around the
// expected data, and the tests compare whole strings, so a changed key, order or quoting shows up.
// The last test goes from record to RPC record and back, and expects exactly the losses that the
// narrower RPC type causes.
struct Helpers : QVCLI_AGENT::QVTessarinI {
  using QVTessarinI::EntryToJson;
  using QVTessarinI::LibListToJson;
  using QVTessarinI::ToLibInfo;
};

// Shared by the library and the entry replies: the page info stays the same whatever the data
// holds, even for an empty list.
constexpr char kTail[] =
    R"("page_info":{"page_total":1,"has_next_page":false,"has_pre_page":false},)"
    R"("result":true,"errno":0,"msg":"success"})";

// Takes the items as finished JSON without the outer brackets, so "" yields an empty data array.
std::string Envelope(const std::string& data) { return R"({"data":[)" + data + "]," + kTail; }

LibraryRecord SampleLibrary() {
  LibraryRecord r;
  r.LocalID = 3;
  r.LibraryID = "5f2a";
  r.LibraryName = "Law \"A\" 法律";
  r.SrcLangID = 2;
  r.TarLangID = 1;
  r.Labels = "l1";
  r.Explain = "e";
  r.OwnerType = 9;
  r.OwnerID = "o";
  r.CreatorID = "c";
  r.CreateTime = 977;
  r.LastModifyUserID = "m";
  // Above 2147483647, so a time squeezed into a signed 32-bit value on the way would come out
  // wrong.
  r.LastModifyTime = 4102444800;  // 2100
  r.Shared = 1;
  r.SharedTime = 5;
  r.SharedHot = 6;
  r.SharedScore = -7;
  r.DeleteTime = 11;
  r.RecoverTime = 12;
  r.CollectTime = 13;
  r.LibraryType = 2;
  // 32 + 4, two class bits at once; the reply's list type for it is "1".
  r.LibraryClass = 36;
  // 4294967301, which the JSON reply writes in full and the RPC record cuts to 5.
  r.Version = (int64_t{1} << 32) + 5;
  r.SyncStatus = 2;
  r.Status = 0;
  r.LastUpdateVersion = (int64_t{1} << 32) + 7;
  r.FailReason = 14;
  r.FilePath = "f";
  r.ManagerUserID = "mgr";
  r.Count = 12;
  r.CateName = "k";
  r.PrivateMemo = "p";
  r.IndexTime = 15;
  // This and LastSyncTime reach neither the JSON reply nor the RPC record; the reverse test
  // expects both to come back as 0.
  r.ServerCount = 99;
  r.LastSyncTime = 98;
  r.GroupLibType = 1;
  return r;
}

// Numbers are written as text here, unlike the entry reply's library_id. Some keys differ from
// their fields: collect_score carries SharedScore and category carries CateName. Labels and
// FilePath are set in the sample but do not appear.
TEST(LibListToJson, WritesEveryMemberAsTextInOrder) {
  EXPECT_EQ(Helpers::LibListToJson({SampleLibrary()}),
            Envelope(R"({"library_local_id":"3","library_id":"5f2a",)"
                     R"("library_name":"Law \"A\" 法律","source_language_id":"2",)"
                     R"("target_language_id":"1","owner_id":"o","manager_id":"mgr",)"
                     R"("explain":"e","count":"12","create_user_id":"c","create_time":"977",)"
                     R"("last_modify_user_id":"m","last_modify_time":"4102444800","share":"1",)"
                     R"("share_time":"5","share_hot":"6","collect_score":"-7","remarks":"",)"
                     R"("version":"4294967301","type":"2","usecount":"0","private_memo":"p",)"
                     R"("category":"k","library_class":"1","group_library_type":"1"})"));
}

TEST(LibListToJson, ClassBitsBecomeTheListType) {
  struct Case {
    int bits;
    const char* type;
  };
  // When several bits are set, one decides: 32 gives "1" even with 4, 8 gives "4" even with 4, and
  // 4 gives "3" even with 2. Classes with none of these bits, such as 64, 16 and 1, give "0".
  for (const Case c : {Case{32, "1"}, Case{36, "1"}, Case{8 | 4, "4"}, Case{4 | 2, "3"},
                       Case{2, "2"}, Case{64, "0"}, Case{16, "0"}, Case{1, "0"}}) {
    LibraryRecord r;
    r.LibraryClass = c.bits;
    const std::string json = Helpers::LibListToJson({r});
    EXPECT_NE(json.find(std::string(R"("library_class":")") + c.type + "\""), std::string::npos)
        << c.bits;
  }
}

TEST(LibListToJson, ListsInTheGivenOrderAndAnEmptyListKeepsTheEnvelope) {
  EXPECT_EQ(Helpers::LibListToJson({}), Envelope(""));
  LibraryRecord a, b;
  // The larger id goes first, so a reply sorted by id would fail.
  a.LocalID = 9;
  b.LocalID = 4;
  const std::string json = Helpers::LibListToJson({a, b});
  EXPECT_LT(json.find(R"("library_local_id":"9")"), json.find(R"("library_local_id":"4")"));
}

// library_id is the bare number 3 while local_id is the text "17". is_audit stays "0" although an
// auditor is set, and score is "10" for a record that sets none.
TEST(EntryToJson, WritesOneEntryWithItsLibraryAsANumber) {
  CorpusRecord e;
  e.LocalID = 17;
  e.LibraryLocalID = 3;
  e.Source = "Apple\n";
  e.Target = "Apfel\\";
  e.CreatorID = "u1";
  e.CreateTime = 977;
  e.ExtInfo = "ex";
  e.CheckUserID = "chk";
  EXPECT_EQ(Helpers::EntryToJson(e),
            Envelope(R"({"source":"Apple\n","target":"Apfel\\","library_id":3,)"
                     R"("create_user_id":"u1","id":"","local_id":"17","create_time":"977",)"
                     R"("example":"ex","is_audit":"0","auditor_id":"chk","score":"10"})"));
}

TEST(ToLibInfo, OverwritesEveryMemberAndKeepsTheLowHalfOfTheVersions) {
  QVCLIAGENT::LibInfo info;
  // Old values show that a reused record is overwritten, not filled in where empty.
  info.LibraryName = "old";
  info.Labels = "old";
  Helpers::ToLibInfo(SampleLibrary(), info);
  EXPECT_EQ(info.LocalID, 3);
  EXPECT_EQ(info.LibraryID, "5f2a");
  EXPECT_EQ(info.LibraryName, "Law \"A\" 法律");
  EXPECT_EQ(info.Labels, "l1");
  EXPECT_EQ(info.OwnerType, 9);
  EXPECT_EQ(info.LastModifyTime, 4102444800);
  EXPECT_EQ(info.SharedScore, -7);
  EXPECT_EQ((std::vector<int64_t>{info.DeleteTime, info.RecoverTime, info.CollectTime}),
            (std::vector<int64_t>{11, 12, 13}));
  EXPECT_EQ(info.LibraryClass, 36);
  // The sample's 2^32 + 5 loses its upper half; LastUpdateVersion goes from 2^32 + 7 to 7 in the
  // same way.
  EXPECT_EQ(info.Version, 5);
  EXPECT_EQ(info.LastUpdateVersion, 7);
  EXPECT_EQ(info.FailReason, 14);
  EXPECT_EQ(info.FilePath, "f");
  EXPECT_EQ(info.ManagerUserID, "mgr");
  EXPECT_EQ(info.Count, 12);
  EXPECT_EQ(info.IndexTime, 15);
  EXPECT_EQ(info.GroupLibraryType, 1);
}

TEST(RecordFromLibInfo, IsTheReverseWithoutTheMemoryOnlyCounts) {
  QVCLIAGENT::LibInfo info;
  Helpers::ToLibInfo(SampleLibrary(), info);
  // Must come back as the 64-bit -1; widened as unsigned it would be 4294967295.
  info.Version = -1;  // widens as a signed value
  const LibraryRecord back = tessarin::RecordFromLibInfo(info);
  LibraryRecord expected = SampleLibrary();
  expected.Version = -1;
  // The upper half was lost on the way into the RPC record and cannot be restored.
  expected.LastUpdateVersion = 7;
  expected.ServerCount = 0;
  expected.LastSyncTime = 0;
  EXPECT_EQ(Helpers::LibListToJson({back}), Helpers::LibListToJson({expected}));
  QVCLIAGENT::LibInfo again;
  Helpers::ToLibInfo(back, again);
  // The JSON comparison above covers just the fields the reply writes; comparing the RPC records
  // covers the others, such as Labels and FilePath.
  EXPECT_EQ(again, info);
  EXPECT_EQ(back.ServerCount, 0);
  EXPECT_EQ(back.LastSyncTime, 0);
}

}  // namespace
