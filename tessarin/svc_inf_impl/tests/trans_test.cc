// BaiduTrans against a fake web translator.
#include "tessarin/common/http_handler.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"

namespace servant_test {
namespace {

// Signs u1 in before each test, since a translation asked for by another user is refused. Tests
// script the translator with Reply, run Translate and read what reached the fake server through
// Sent.
class TransTest : public ServantTest {
 protected:
  void SetUp() override { ASSERT_EQ(SignIn("u1"), 0); }
  // The default ids 1 and 2 go out as zh and en, and the default user is the one SetUp signed in.
  int Translate(const std::string& text, std::string* result, int from = 1, int to = 2,
                const std::string& user = "u1") {
    return servant().BaiduTrans(user, text, from, to, *result, current_);
  }
  void Reply(const ScriptedReply& reply) { fake_.SetPathReply(kTranslatorPath, reply); }
  // Keeps requests to the translator's path, in the order recorded, so other traffic to the same
  // fake server does not upset the counts.
  std::vector<ts_testing::RecordedRequest> Sent() const {
    std::vector<ts_testing::RecordedRequest> sent;
    for (const auto& r : fake_.Requests())
      if (r.path == kTranslatorPath) sent.push_back(r);
    return sent;
  }
};

TEST_F(TransTest, JoinsTheTranslationsOfTheItems) {
  Reply(ScriptedReply::Json(
      R"({"trans_result":{"data":[{"src":"a","dst":"A"},{"src":"b","dst":"B"},{"src":"c","dst":"C"}]}})"));
  std::string result;
  EXPECT_EQ(Translate("a b c", &result), 0);
  EXPECT_EQ(result, "A\nB\nC");
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // Comparing the whole map also fails on a field too many, not just on a wrong or missing one.
  EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"from", "zh"},
                                                                {"to", "en"},
                                                                {"query", "a b c"},
                                                                {"transtype", "realtime"},
                                                                {"simple_means_flag", "3"}}));
}

TEST_F(TransTest, ItemsWithoutSourceOrTextTranslationAreSkipped) {
  // Item by item: A is taken, X is dropped for want of src, b is dropped because 7 is not a
  // string, C is taken and Y is dropped. Whether a line feed follows an item depends on its place
  // in the array, not on a usable item coming after it.
  Reply(ScriptedReply::Json(
      R"({"trans_result":{"data":[{"src":"a","dst":"A"},{"dst":"X"},{"src":"b","dst":7},{"src":"c","dst":"C"},{"dst":"Y"}]}})"));
  std::string result;
  EXPECT_EQ(Translate("t", &result), 0);
  // The skipped last item leaves the line feed of the one before it.
  EXPECT_EQ(result, "A\nC\n");
}

struct LanguageCase {
  int from, to;
  const char* from_code;
  const char* to_code;
};

class TransLanguageTest : public TransTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(TransLanguageTest, SendsTheTranslatorsCodes) {
  Reply(ScriptedReply::Json(R"({"trans_result":{"data":[{"src":"a","dst":"A"}]}})"));
  std::string result;
  ASSERT_EQ(Translate("a", &result, GetParam().from, GetParam().to), 0);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].Field("from"), GetParam().from_code);
  EXPECT_EQ(Sent()[0].Field("to"), GetParam().to_code);
}

// With id 2 covered by the default pair, these cases use each id from 1 to 13 once.
INSTANTIATE_TEST_SUITE_P(Codes, TransLanguageTest,
                         ::testing::Values(LanguageCase{1, 13, "zh", "ara"},
                                           LanguageCase{3, 4, "jp", "fra"},
                                           LanguageCase{5, 6, "de", "ru"},
                                           LanguageCase{7, 8, "kor", "cht"},
                                           LanguageCase{9, 10, "nl", "it"},
                                           LanguageCase{11, 12, "spa", "pt"}));

TEST_F(TransTest, LanguageIdsOutsideTheTableAreRefusedWithoutACall) {
  std::string result;
  // 0 and 14 lie just outside the table of 1 to 13. Each bad id is tried on both sides, as either
  // one alone must stop the call.
  for (int bad : {0, 14, -1}) {
    EXPECT_EQ(Translate("a", &result, bad, 2), INVALID_LANGID_ERROR) << bad;
    EXPECT_EQ(Translate("a", &result, 1, bad), INVALID_LANGID_ERROR) << bad;
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TransTest, OtherUserIsRefused) {
  // A leftover value, so that the empty result below proves the refusal clears it.
  std::string result = "old";
  EXPECT_EQ(Translate("a", &result, 1, 2, "u2"), NONE_LOGIN_ERROR);
  EXPECT_EQ(result, "");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TransTest, LongTextsAreCutToTheirFirstThousandCharacters) {
  Reply(ScriptedReply::Json(R"({"trans_result":{"data":[{"src":"a","dst":"A"}]}})"));
  std::string result;
  // The limit is judged in bytes but the cut is made in characters: 4000 bytes shrink to 1000
  // letters, yet 3000 bytes pass whole although they are 3000 letters.
  ASSERT_EQ(Translate(std::string(4000, 'x'), &result), 0);
  ASSERT_EQ(Translate(std::string(3000, 'y'), &result), 0);
  // 1001 characters of three bytes each: 3003 bytes.
  std::string wide;
  for (int i = 0; i < 1001; ++i) wide += "\xE4\xB8\xAD";
  ASSERT_EQ(Translate(wide, &result), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Field("query"), std::string(1000, 'x'));
  EXPECT_EQ(sent[1].Field("query"), std::string(3000, 'y'));
  EXPECT_EQ(sent[2].Field("query"), wide.substr(0, 3000));
}

struct ReplyCase {
  const char* name;
  ScriptedReply reply;
  int expected;
};

class TransReplyTest : public TransTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(TransReplyTest, FailuresLeaveTheResultEmpty) {
  // Low enough for the held-back reply of the delay case to miss it.
  CModelSysSetting::Instance()->SetCommonReqTimeout(1);
  Reply(GetParam().reply);
  std::string result = "old";
  EXPECT_EQ(Translate("a", &result), GetParam().expected);
  EXPECT_EQ(result, "");
}

// An empty data array is an error of its own, while an array without one usable item counts as
// success with an empty result. The deep_nesting body must come back as a parse error and not
// exhaust the stack. The status_500 body would parse, so that case shows the status being judged
// before the body.
INSTANTIATE_TEST_SUITE_P(
    Replies, TransReplyTest,
    ::testing::Values(
        ReplyCase{"not_json", ScriptedReply::Text("<html>"), JSON_PARSE_ERROR},
        ReplyCase{"truncated", ScriptedReply::Text(R"({"trans_result":{"data":[{"src")"), JSON_PARSE_ERROR},
        ReplyCase{"deep_nesting", ScriptedReply::Text(std::string(300000, '[')), JSON_PARSE_ERROR},
        ReplyCase{"no_trans_result", ScriptedReply::Json(R"({"data":[]})"), JSON_PARSE_ERROR},
        ReplyCase{"null_trans_result", ScriptedReply::Json(R"({"trans_result":null})"), JSON_PARSE_ERROR},
        ReplyCase{"no_data", ScriptedReply::Json(R"({"trans_result":{}})"), JSON_PARSE_ERROR},
        ReplyCase{"data_not_array", ScriptedReply::Json(R"({"trans_result":{"data":{}}})"), JSON_PARSE_ERROR},
        ReplyCase{"empty_data", ScriptedReply::Json(R"({"trans_result":{"data":[]}})"), NO_RESULT_INBAIDUTRANS_ERROR},
        ReplyCase{"no_usable_item", ScriptedReply::Json(R"({"trans_result":{"data":[1,{"src":"a"}]}})"), 0},
        ReplyCase{"empty_body", ScriptedReply::Empty(), NULL_RESPONSE_ERROR},
        ReplyCase{"status_500", ScriptedReply::Status(500, R"({"trans_result":{"data":[]}})"), HTTP_POST_ERROR},
        ReplyCase{"delay", ScriptedReply::Json("{}").WithDelay(3000), HTTP_TIMED_OUT_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransTest, UnreachableTranslatorIsATimeOut) {
  settings_.machine_tr_url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v2transapi";
  // The order matters: the servant is remade after the address changes, and the sign-in is
  // repeated because the one in SetUp went to the servant before it.
  MakeServant();
  ASSERT_EQ(SignIn("u1"), 0);
  std::string result;
  EXPECT_EQ(Translate("a", &result), HTTP_TIMED_OUT_ERROR);
}

TEST_F(ServantTest, TranslationRefusedWhileUnusable) {
  servant().Init();
  std::string result;
  // Nobody is signed in on the plain fixture, yet the expected code is that of the unusable agent
  // and not NONE_LOGIN_ERROR.
  EXPECT_EQ(servant().BaiduTrans("", "a", 1, 2, result, current_), tessarin::kAgentNotUsable);
}

}  // namespace
}  // namespace servant_test
