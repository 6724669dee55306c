/*
 * Runs PlatformCall against a fake platform and checks the form it sends and the code it makes of
 * each reply. SetUp puts the fake's address, a token and a time-out into the shared settings, from
 * which a call takes its URL, token field and default time-out. Run posts the form and judges the
 * JSON envelope, while Send hands back the raw body. The settings must be filled before a call is
 * built and are cleared after each test.
 */
#include "tessarin/common/platform_call.h"

#include <gtest/gtest.h>

#include "tessarin/common/model_sys_setting.h"
#include "testing/fake_platform.h"
#include "testing/log_capture.h"

using tessarin::PlatformActionUrl;
using tessarin::PlatformCall;

namespace {

using ts_testing::FakePlatform;
using ts_testing::ScriptedReply;

// Passed to Run as the code to return when a reply says result false. It must differ from the
// shared error codes, or the cases below could not tell a refusal from a broken reply.
constexpr int kRefused = -117;

class PlatformCallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(HttpGlobalInit(), 0); }
  static void TearDownTestSuite() { HttpGlobalCleanup(); }
  void SetUp() override {
    CModelSysSetting::Instance()->Initial(fake_.ApiBase(), "5.0", "u1", "tok-1");
    CModelSysSetting::Instance()->SetCommonReqTimeout(5);
  }
  void TearDown() override {
    CModelSysSetting::Instance()->Initial("", "", "", "");
    CModelSysSetting::Instance()->SetCommonReqTimeout(0);
  }
  // Every scripted reply sits under this one mod and act, so the calls below use the same pair
  // whatever name they give as first argument. That name shows up in the log, not in the address.
  void Reply(const ScriptedReply& reply) { fake_.SetReply("Lib", "create_lib", reply); }

  FakePlatform fake_;
};

TEST_F(PlatformCallTest, BuildsAddressFormAndTimeoutFromSettings) {
  EXPECT_EQ(PlatformActionUrl("http://h/index.php?", "Lib", "create_lib"),
            "http://h/index.php?app=api&mod=Lib&act=create_lib");
  Reply(ScriptedReply::Json(R"({"result":true,"data":{"id":9}})"));
  PlatformCall call("CreateLib", "Lib", "create_lib");
  // Numbers are sent as decimal text. 1234567890123 does not fit in 32 bits, so a narrowing
  // overload would change it.
  call.Field("name", "术语").Field("type", 1).Field("big", 1234567890123LL).Require(PlatformCall::kData);
  EXPECT_EQ(call.request().url, fake_.ApiBase() + "app=api&mod=Lib&act=create_lib");
  // The 5 from the settings counts as seconds, as the flag checked next is false.
  EXPECT_EQ(call.request().timeout, 5);
  EXPECT_FALSE(call.request().timeout_in_ms);
  ASSERT_EQ(call.Run(kRefused), 0);
  ASSERT_NE(call.data(), nullptr);
  ASSERT_TRUE(call.data()->IsObject());
  EXPECT_EQ((*call.data())["id"].GetInt(), 9);
  const auto sent = fake_.Requests("Lib", "create_lib");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query.at("app"), "api");
  // The whole map is compared, so a stray field would fail; the token is there without a Field
  // call.
  EXPECT_EQ(sent[0].fields,
            (std::map<std::string, std::string>{
                {"name", "术语"}, {"type", "1"}, {"big", "1234567890123"}, {"token", "tok-1"}}));
}

TEST_F(PlatformCallTest, TimeoutAndTokenCanBeChanged) {
  Reply(ScriptedReply::Json(R"({"result":true})"));
  PlatformCall call("Login", "Lib", "create_lib");
  // Timeout replaces the 5 taken from the settings, and WithoutToken drops the field that is
  // otherwise added.
  call.Timeout(10).WithoutToken().Field("user", "u");
  EXPECT_EQ(call.request().timeout, 10);
  ASSERT_EQ(call.Run(kRefused), 0);
  EXPECT_FALSE(fake_.Requests()[0].HasField("token"));
  // The reply had no data member and none was required, so the call succeeds and data() is null.
  EXPECT_EQ(call.data(), nullptr);
}

TEST_F(PlatformCallTest, RefusalIsLoggedWithNameErrnoAndMsg) {
  Reply(ScriptedReply::Json(R"({"result":false,"errno":4010,"msg":"登录过期","data":null})"));
  ts_testing::LogCapture log;
  PlatformCall call("DeleteEntry", "Lib", "create_lib");
  // Require takes a mask of members that must be present and well typed. Both are here, so the
  // refusal code comes through rather than JSON_PARSE_ERROR.
  EXPECT_EQ(call.Require(PlatformCall::kErrno | PlatformCall::kMsg).Run(kRefused), kRefused);
  EXPECT_EQ(call.err_no(), 4010);
  EXPECT_EQ(call.msg(), "登录过期");
  EXPECT_TRUE(log.Contains("DeleteEntry failed, errno:4010 msg:登录过期"));
  EXPECT_FALSE(log.Contains("tok-1"));
}

struct EnvelopeCase {
  const char* name;
  ScriptedReply reply;
  unsigned required;
  int code;
};

class PlatformEnvelopeTest : public PlatformCallTest,
                             public ::testing::WithParamInterface<EnvelopeCase> {};

// Required members are checked as well as result: a reply with result true but no data gives
// JSON_PARSE_ERROR when kData is asked for. A null data member still counts as present and gives
// 0.
TEST_P(PlatformEnvelopeTest, GivesTheConventionCode) {
  Reply(GetParam().reply);
  PlatformCall call("CreateLib", "Lib", "create_lib");
  call.Require(GetParam().required);
  EXPECT_EQ(call.Run(kRefused), GetParam().code);
}

using P = PlatformCall;
// The two bracket cases must end in an error code, not in an exhausted stack. DeeplyNestedData
// closes all its brackets and is well-formed, so it is refused for its depth alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformEnvelopeTest,
    ::testing::Values(
        EnvelopeCase{"EmptyBody", ScriptedReply::Empty(), 0, NULL_RESPONSE_ERROR},
        EnvelopeCase{"EmptyObject", ScriptedReply::Json("{}"), 0, JSON_PARSE_ERROR},
        EnvelopeCase{"NotJson", ScriptedReply::Text("<html>"), 0, JSON_PARSE_ERROR},
        EnvelopeCase{"Array", ScriptedReply::Json("[true]"), 0, JSON_PARSE_ERROR},
        EnvelopeCase{"TrailingBytes", ScriptedReply::Json(R"({"result":true}x)"), 0,
                     JSON_PARSE_ERROR},
        EnvelopeCase{"ResultNotBool", ScriptedReply::Json(R"({"result":1})"), 0,
                     JSON_PARSE_ERROR},
        EnvelopeCase{"MissingData", ScriptedReply::Json(R"({"result":true})"), P::kData,
                     JSON_PARSE_ERROR},
        EnvelopeCase{"ErrnoNotInt", ScriptedReply::Json(R"({"result":false,"errno":"1"})"),
                     P::kErrno, JSON_PARSE_ERROR},
        EnvelopeCase{"MsgNotText", ScriptedReply::Json(R"({"result":false,"msg":3})"), P::kMsg,
                     JSON_PARSE_ERROR},
        EnvelopeCase{"NullData", ScriptedReply::Json(R"({"result":true,"data":null})"), P::kData,
                     0},
        EnvelopeCase{"RefusedBare", ScriptedReply::Json(R"({"result":false})"), 0, kRefused},
        EnvelopeCase{"Status500", ScriptedReply::Status(500, R"({"result":true})"), 0,
                     HTTP_POST_ERROR},
        EnvelopeCase{"FourMiBOfOpenBrackets", ScriptedReply::Text(std::string(4u << 20, '[')), 0,
                     JSON_PARSE_ERROR},
        EnvelopeCase{"DeeplyNestedData",
                     ScriptedReply::Json(R"({"result":true,"data":)" + std::string(100000, '[') +
                                         std::string(100000, ']') + "}"),
                     P::kData, JSON_PARSE_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// After a reply too deep to read, the next call is served as usual.
TEST_F(PlatformCallTest, CallAfterDeepReplySucceeds) {
  // The queued reply is served first and once; the standing reply set on the next line answers the
  // second call.
  fake_.QueueReply("Lib", "create_lib", ScriptedReply::Text(std::string(4u << 20, '[')));
  Reply(ScriptedReply::Json(R"({"result":true,"data":{"id":3}})"));
  PlatformCall deep("CreateLib", "Lib", "create_lib");
  EXPECT_EQ(deep.Run(kRefused), JSON_PARSE_ERROR);
  EXPECT_EQ(deep.data(), nullptr);
  PlatformCall next("CreateLib", "Lib", "create_lib");
  ASSERT_EQ(next.Require(PlatformCall::kData).Run(kRefused), 0);
  EXPECT_EQ((*next.data())["id"].GetInt(), 3);
}

TEST_F(PlatformCallTest, TimedOutPostIsPostErrorUnlessKept) {
  Reply(ScriptedReply::Json(R"({"result":true})").WithDelay(3000));
  // One second is shorter than the 3000 ms delay, and it has to be set before the calls are built.
  CModelSysSetting::Instance()->SetCommonReqTimeout(1);
  ts_testing::LogCapture log;
  PlatformCall model("GetLibList", "Lib", "create_lib");
  EXPECT_EQ(model.Run(kRefused), HTTP_POST_ERROR);
  EXPECT_TRUE(log.Contains("GetLibList HttpPost failed!"));
  PlatformCall servant("Login", "Lib", "create_lib");
  // With this mode a time-out keeps its own code instead of becoming HTTP_POST_ERROR. Other post
  // failures are still folded into that code, as the 502 below shows.
  servant.OnPostFailure(PlatformCall::PostFailure::kKeepTimedOut);
  EXPECT_EQ(servant.Run(kRefused), HTTP_TIMED_OUT_ERROR);
  fake_.SetReply("Lib", "create_lib", ScriptedReply::Status(502, "{}"));
  PlatformCall other("Login", "Lib", "create_lib");
  other.OnPostFailure(PlatformCall::PostFailure::kKeepTimedOut);
  EXPECT_EQ(other.Run(kRefused), HTTP_POST_ERROR);
}

TEST_F(PlatformCallTest, SendLeavesTheBodyToTheCaller) {
  fake_.SetReply("Entry", "sync_entry_update", ScriptedReply::ZippedBsonFromJson(R"({"a":1})"));
  PlatformCall call("SyncUpdate", "Entry", "sync_entry_update");
  call.Field("lib_id", 3);
  HttpResponse response;
  // The body is zipped BSON, which the JSON check in Run would reject. Send returns 0 once the
  // post succeeds and leaves decoding to the caller, but still adds the token.
  ASSERT_EQ(call.Send(&response), 0);
  EXPECT_GT(response.size(), 0u);
  EXPECT_EQ(fake_.Requests()[0].Field("token"), "tok-1");
}

}  // namespace
