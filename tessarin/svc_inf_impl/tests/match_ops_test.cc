// What a match sends to the platform's remote match service and when it
// does not wait for it: the library lists split into platform ids, the text
// cut, the fields, the remote part skipped while no remote matcher runs.
// The fake platform records every request.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tessarin/model/model_library.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"

namespace servant_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRemotePath[] = "/procer/matchtext";
constexpr char kEmptyRemote[] = R"({"result":true,"data":{"match_term":[],"match_sent":[]}})";

class MatchTest : public ServantTest {
 protected:
  void SetUp() override {
    fake_.SetPathReply(kRemotePath, ScriptedReply::Json(kEmptyRemote));
    ASSERT_EQ(SignIn("u1"), 0);
  }

  // A local library of the pair (2, 1) unless told otherwise, with
  // `platform_id` when not empty.
  int AddLibrary(int type, const std::string& platform_id, int src = 2, int tar = 1) {
    LibraryRecord r;
    r.LibraryName = "lib" + std::to_string(++libraries_);
    r.LibraryType = type;
    r.SrcLangID = src;
    r.TarLangID = tar;
    EXPECT_EQ(CModelLibrary::Instance()->AddLibrary(r, false, false), 1);
    if (!platform_id.empty()) CModelLibrary::Instance()->UpdateLibraryID(r.LocalID, platform_id);
    return r.LocalID;
  }

  // SingleMatch, then the one request it sent to the remote service.
  ts_testing::RecordedRequest SingleMatch(const std::string& terms, const std::string& sents,
                                          int pattern, const std::string& text = "the valve") {
    fake_.ClearRequests();
    std::string json;
    EXPECT_EQ(servant().SingleMatch("u1", terms, sents, 2, 1, 50, pattern, text, json, current_),
              0);
    const auto sent = fake_.Requests();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? ts_testing::RecordedRequest() : sent[0];
  }

  int libraries_ = 0;
};

// The pieces of a comma-separated list, sorted: the model lists libraries
// in an order of its own.
std::vector<std::string> Sorted(const std::string& list) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (size_t comma; (comma = list.find(',', begin)) != std::string::npos; begin = comma + 1)
    pieces.push_back(list.substr(begin, comma - begin));
  pieces.push_back(list.substr(begin));
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

TEST_F(MatchTest, TheRemoteRequestCarriesThePlatformIdsOfTheLibrariesTheUserHolds) {
  const int five = AddLibrary(1, "P5");
  const int six = AddLibrary(1, "P6");
  const int no_id = AddLibrary(1, "");
  const int sent = AddLibrary(2, "S7");
  const std::string s5 = std::to_string(five), s6 = std::to_string(six);
  // An id no library has, and one that is no number, are dropped.
  auto got = SingleMatch("12345,x," + s5, std::to_string(sent), 3);
  EXPECT_EQ(got.Field("tll"), "P5");
  EXPECT_EQ(got.Field("sll"), "S7");
  // A library without a platform id adds nothing but the comma before it.
  got = SingleMatch(s5 + "," + std::to_string(no_id) + "," + s6, "", 3);
  EXPECT_EQ(got.Field("tll"), "P5,,P6");
  EXPECT_TRUE(got.HasField("sll"));
  EXPECT_EQ(got.Field("sll"), "");
}

TEST_F(MatchTest, TheListZeroStandsForEveryLibraryOfThePairAndType) {
  AddLibrary(1, "PA");
  AddLibrary(1, "PX", 7, 8);  // another pair
  AddLibrary(1, "PB", 1, 2);  // the pair the other way round
  AddLibrary(2, "SA");
  auto got = SingleMatch("0", "0", 3);
  EXPECT_EQ(Sorted(got.Field("tll")), (std::vector<std::string>{"PA", "PB"}));
  EXPECT_EQ(got.Field("sll"), "SA");
  // The pattern leaves one type out: its list stays "0", which names no
  // library.
  got = SingleMatch("0", "0", 2);
  EXPECT_EQ(got.Field("tll"), "");
  EXPECT_EQ(got.Field("sll"), "SA");
  EXPECT_EQ(got.Field("mt"), "2");
}

TEST_F(MatchTest, WithoutLibrariesOfThePairThePlatformIsStillAskedWithEmptyLists) {
  AddLibrary(1, "PX", 7, 8);
  const auto got = SingleMatch("0", "0", 3);
  EXPECT_EQ(got.Field("tll"), "");
  EXPECT_EQ(got.Field("sll"), "");
}

TEST_F(MatchTest, ALongTextIsCutToItsFirstThousandCharactersAndTrimmed) {
  std::string text = " \t";
  while (text.size() < 5000) text += "ab ";
  auto got = SingleMatch("", "", 3, text);
  std::string cut = text.substr(0, 1000);
  EXPECT_EQ(got.Field("st"), QVTessarinI::TrimText(cut));
  // Three thousand bytes stay whole.
  text.resize(3000);
  text.back() = 'z';
  got = SingleMatch("", "", 3, text);
  EXPECT_EQ(got.Field("st"), QVTessarinI::TrimText(text));
  EXPECT_EQ(got.Field("sl"), "2");
  EXPECT_EQ(got.Field("tl"), "1");
  EXPECT_EQ(got.Field("match_rate"), "0") << "the minimum rate is not sent";
}

// After Logout the user check still passes, but no remote matcher runs:
// the match neither asks the platform nor waits for a reply.
TEST_F(MatchTest, AfterLogoutTheRemotePartIsSkipped) {
  fake_.SetPathReply(kRemotePath, ScriptedReply::Json(kEmptyRemote).WithDelay(3000));
  ASSERT_EQ(servant().Logout("u1", current_), 0);
  fake_.ClearRequests();
  std::string json;
  const auto start = Clock::now();
  EXPECT_EQ(servant().SingleMatch("u1", "0", "0", 2, 1, 50, 3, "the valve", json, current_), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(fake_.RequestCount(), 0u);
  EXPECT_EQ(
      json,
      R"({"data":{"match_term":[],"match_sent":[]},"result":true,"errno":0,"msg":"success"})");
}

TEST_F(MatchTest, AnotherUserIsRefused) {
  std::string json = "untouched";
  EXPECT_EQ(servant().SingleMatch("u2", "0", "0", 2, 1, 50, 3, "x", json, current_),
            USRID_NOTEXIST_ERROR);
  EXPECT_EQ(json, "untouched");
  for (const auto& r : fake_.Requests()) EXPECT_NE(r.path, kRemotePath);
}

}  // namespace
}  // namespace servant_test
