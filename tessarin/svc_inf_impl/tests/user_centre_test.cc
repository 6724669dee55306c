// The five user-centre calls behind the sign-in and token operations,
// against a fake user centre: what each operation answers for each kind of
// reply, and what each sends.
#include <functional>

#include "tessarin/common/http_handler.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"

namespace servant_test {
namespace {

// One operation that rests on one user-centre action.
struct Action {
  // Serves as the key for scripting the fake reply and for finding the recorded requests, and as
  // part of the test's name, so it must match the act the operation really sends.
  const char* act;
  // A reply the operation accepts.
  const char* good;
  // Runs the operation; its result and its main output.
  std::function<int(QVTessarinI&, const Ice::Current&, std::string*)> run;
};

// The output joins nickname and token with a comma, as in N,t1. The id goes into a local and is
// not compared.
const Action kLogin = {
    "login", R"({"result":true,"errno":0,"msg":"ok","data":{"zelkid":"u1","nickname":"N","token":"t1"}})",
    [](QVTessarinI& s, const Ice::Current& c, std::string* out) {
      std::string id;
      const int rc = s.Login("name", "pw", id, *out, c);
      return rc;
    }};
// This reply keeps the person under user, where the login and token-check replies use data.
const Action kProfile = {
    "get_user_profile", R"({"result":true,"errno":0,"msg":"ok","user":{"zelkid":"u1","nickname":"N"}})",
    [](QVTessarinI& s, const Ice::Current& c, std::string* out) {
      std::string id;
      return s.LoginByQvtoken("qv-token", id, *out, c);
    }};
// Two ids are asked for and two entries come back, but the output is the first entry's nickname,
// N.
const Action kBaseInfo = {
    "get_user_baseinfo", R"({"result":true,"errno":0,"msg":"ok","data":[{"nickname":"N"},{"nickname":"M"}]})",
    [](QVTessarinI& s, const Ice::Current& c, std::string* out) {
      return s.GetNickNames("u1,u2", *out, c);
    }};
// Two outputs are folded into one text, ST/S, so that one comparison covers both the stoken and
// the sid.
const Action kAccessToken = {
    "get_access_token", R"({"result":true,"errno":0,"sid":"S","stoken":"ST"})",
    [](QVTessarinI& s, const Ice::Current& c, std::string* out) {
      std::string sid;
      const int rc = s.GetAccessToken("qv-token", *out, sid, c);
      // Added on success alone; otherwise a failed call would yield a bare slash where the table
      // expects an empty text.
      if (rc == 0) *out += "/" + sid;
      return rc;
    }};
// The accepted reply has neither errno nor msg. A false result is answered with the fixed
// CHECK_ACCESSTOKEN_ERROR, even when the reply holds an errno such as 15.
const Action kCheckToken = {
    "check_access_token", R"({"result":true,"data":{"zelkid":"u1","nickname":"N"},"token":"T"})",
    [](QVTessarinI& s, const Ice::Current& c, std::string* out) {
      return s.CheckAccessToken("ST", "S", *out, c);
    }};

struct ReplyCase {
  const char* name;
  const Action* action;
  ScriptedReply reply;
  int expected;
  const char* output;  // the main output on success
};

// Test names must be unique within a suite, and names such as success and no_token occur for
// several actions. The act in front separates them, as in login_success and
// get_access_token_success.
std::string PrintCase(const ::testing::TestParamInfo<ReplyCase>& info) {
  return std::string(info.param.action->act) + "_" + info.param.name;
}

ScriptedReply J(const char* json) { return ScriptedReply::Json(json); }

// The table reads the good replies while it is being initialised, so it has to stay below the
// actions in this file. The errno rows show what negation can carry: 7 becomes -7, while -5 would
// become 5, -2147483648 has no positive int, and 1099511627776 is 2 to the 40th, whose low 32 bits
// are 0 and would pass for success. Status 500 is paired with a good profile body, so the status
// must outweigh the content.
const ReplyCase kReplyCases[] = {
    {"success", &kLogin, J(kLogin.good), 0, "N,t1"},
    {"success", &kProfile, J(kProfile.good), 0, "N"},
    {"success", &kBaseInfo, J(kBaseInfo.good), 0, "N"},
    {"success", &kAccessToken, J(kAccessToken.good), 0, "ST/S"},
    {"success", &kCheckToken, J(kCheckToken.good), 0, "T"},
    // A refusal with the user's data gives the negated errno; without it a
    // sign-in reply is malformed.
    {"errno", &kLogin, J(R"({"result":false,"errno":7,"msg":"no","data":{"zelkid":"u1","nickname":"N"}})"), -7, ""},
    {"errno_no_data", &kLogin, J(R"({"result":false,"errno":7,"msg":"bad password"})"), JSON_PARSE_ERROR, ""},
    {"errno", &kProfile, J(R"({"result":false,"errno":12,"msg":"no"})"), -12, ""},
    {"errno", &kBaseInfo, J(R"({"result":false,"errno":13,"msg":"no"})"), -13, ""},
    {"errno", &kAccessToken, J(R"({"result":false,"errno":14,"msg":"no"})"), -14, ""},
    {"refused", &kCheckToken, J(R"({"result":false,"errno":15,"msg":"no"})"), CHECK_ACCESSTOKEN_ERROR, ""},
    // Missing members.
    {"no_token", &kLogin, J(R"({"result":true,"errno":0,"msg":"ok","data":{"zelkid":"u1","nickname":"N"}})"), JSON_PARSE_ERROR, ""},
    {"no_msg", &kLogin, J(R"({"result":true,"errno":0,"data":{"zelkid":"u1","nickname":"N","token":"t"}})"), JSON_PARSE_ERROR, ""},
    {"no_user", &kProfile, J(R"({"result":true,"errno":0,"msg":"ok"})"), JSON_PARSE_ERROR, ""},
    {"no_errno", &kProfile, J(R"({"result":true,"msg":"ok","user":{"zelkid":"u1","nickname":"N"}})"), JSON_PARSE_ERROR, ""},
    {"empty_data", &kBaseInfo, J(R"({"result":true,"errno":0,"msg":"ok","data":[]})"), JSON_PARSE_ERROR, ""},
    {"no_sid", &kAccessToken, J(R"({"result":true,"errno":0,"stoken":"ST"})"), JSON_PARSE_ERROR, ""},
    {"no_token", &kCheckToken, J(R"({"result":true,"data":{"zelkid":"u1","nickname":"N"}})"), JSON_PARSE_ERROR, ""},
    {"empty_object", &kCheckToken, J("{}"), JSON_PARSE_ERROR, ""},
    // Wrong types.
    {"number_id", &kLogin, J(R"({"result":true,"errno":0,"msg":"ok","data":{"zelkid":17,"nickname":"N","token":"t"}})"), JSON_PARSE_ERROR, ""},
    {"text_errno", &kProfile, J(R"({"result":true,"errno":"0","msg":"ok","user":{"zelkid":"u1","nickname":"N"}})"), JSON_PARSE_ERROR, ""},
    {"data_object", &kBaseInfo, J(R"({"result":true,"errno":0,"msg":"ok","data":{"nickname":"N"}})"), JSON_PARSE_ERROR, ""},
    {"number_stoken", &kAccessToken, J(R"({"result":true,"errno":0,"sid":"S","stoken":5})"), JSON_PARSE_ERROR, ""},
    {"text_result", &kCheckToken, J(R"({"result":"true","data":{"zelkid":"u1","nickname":"N"},"token":"T"})"), JSON_PARSE_ERROR, ""},
    {"array_reply", &kAccessToken, J(R"([1,2])"), JSON_PARSE_ERROR, ""},
    // Extreme errno values: negated, they would read as success or overflow.
    {"negative_errno", &kProfile, J(R"({"result":false,"errno":-5,"msg":"no"})"), JSON_PARSE_ERROR, ""},
    {"huge_errno", &kProfile, J(R"({"result":false,"errno":1099511627776,"msg":"no"})"), JSON_PARSE_ERROR, ""},
    {"min_errno", &kBaseInfo, J(R"({"result":false,"errno":-2147483648,"msg":"no"})"), JSON_PARSE_ERROR, ""},
    {"fraction_errno", &kAccessToken, J(R"({"result":false,"errno":2.5,"msg":"no"})"), JSON_PARSE_ERROR, ""},
    // Damaged bodies.
    {"truncated", &kLogin, ScriptedReply::Text(R"({"result":true,"errno":0,"msg":"ok","da)"), JSON_PARSE_ERROR, ""},
    {"not_json", &kProfile, ScriptedReply::Text("<html>busy</html>"), JSON_PARSE_ERROR, ""},
    {"deep_nesting", &kBaseInfo, ScriptedReply::Text(std::string(200000, '[')), JSON_PARSE_ERROR, ""},
    // Transport.
    {"empty_body", &kLogin, ScriptedReply::Empty(), NULL_RESPONSE_ERROR, ""},
    {"empty_body", &kCheckToken, ScriptedReply::Empty(), NULL_RESPONSE_ERROR, ""},
    {"status_500", &kProfile, ScriptedReply::Json(kProfile.good, 500), HTTP_POST_ERROR, ""},
    {"status_500", &kAccessToken, ScriptedReply::Status(500, "{}"), HTTP_POST_ERROR, ""},
    {"delay", &kBaseInfo, J(kBaseInfo.good).WithDelay(3000), HTTP_TIMED_OUT_ERROR, ""},
    {"delay", &kCheckToken, J(kCheckToken.good).WithDelay(3000), HTTP_TIMED_OUT_ERROR, ""},
};

class UserCentreReplyTest : public ServantTest, public ::testing::WithParamInterface<ReplyCase> {
 protected:
  // Runs before SetUp, so calls made while setting up are already under the short time-out.
  UserCentreReplyTest() { CModelSysSetting::Instance()->SetCommonReqTimeout(1); }
};

TEST_P(UserCentreReplyTest, AnswersWithTheReplysCode) {
  const ReplyCase& c = GetParam();
  // The reply is tied to module and action, and has to be in place before the operation runs.
  fake_.SetReply("UserCenter", c.action->act, c.reply);
  // The servant's own time-out for these calls is the one in the settings.
  CModelSysSetting::Instance()->SetCommonReqTimeout(1);
  std::string out;
  EXPECT_EQ(c.action->run(servant(), current_, &out), c.expected);
  EXPECT_EQ(out, c.output);
}

INSTANTIATE_TEST_SUITE_P(Replies, UserCentreReplyTest, ::testing::ValuesIn(kReplyCases), PrintCase);

// Takes the actions themselves as parameters, since no reply is involved and the expected result
// is the same for the five.
class UserCentreRefusedPortTest : public ServantTest,
                                  public ::testing::WithParamInterface<const Action*> {};

TEST_P(UserCentreRefusedPortTest, AnUnreachableUserCentreIsATimeOut) {
  // The servant is not remade here, so the test relies on the address being read at the time of
  // the call. It ends in a question mark because the query is appended straight to it.
  settings_.qv_url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/V5_0/index.php?";
  std::string out;
  EXPECT_EQ(GetParam()->run(servant(), current_, &out), HTTP_TIMED_OUT_ERROR);
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Actions, UserCentreRefusedPortTest,
                         ::testing::Values(&kLogin, &kProfile, &kBaseInfo, &kAccessToken,
                                           &kCheckToken),
                         [](const auto& info) { return std::string(info.param->act); });

// What each action sends: the route, exactly the call's own fields, and no
// "token" of the settings.
struct FieldsCase {
  const Action* action;
  // Compared as a whole, so it lists what may be sent as well as what must be.
  std::map<std::string, std::string> fields;
};

class UserCentreFieldsTest : public ServantTest, public ::testing::WithParamInterface<FieldsCase> {};

TEST_P(UserCentreFieldsTest, SendsOnlyTheCallsOwnFields) {
  const FieldsCase& c = GetParam();
  // Gives the settings a token that must not turn up in the form. For the two actions with a token
  // field of their own, the expected qv-token also shows that the settings do not overwrite it.
  CModelSysSetting::Instance()->Initial("x", "5.0", "someone", "settings-token");
  fake_.SetReply("UserCenter", c.action->act, J(c.action->good));
  std::string out;
  // The result is ignored, as the subject is the request and not the answer.
  c.action->run(servant(), current_, &out);
  const auto requests = fake_.Requests("UserCenter", c.action->act);
  // Further requests for the same action are allowed; the first is the one compared. Stopping here
  // when there is none keeps requests[0] valid.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].query.at("app"), "api");
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].fields, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, UserCentreFieldsTest,
    ::testing::Values(
        FieldsCase{&kLogin, {{"username", "name"}, {"password", "pw"}, {"appid", "QV"}}},
        FieldsCase{&kProfile, {{"token", "qv-token"}}},
        FieldsCase{&kBaseInfo, {{"zelkids", "u1,u2"}}},
        FieldsCase{&kAccessToken, {{"token", "qv-token"}}},
        FieldsCase{&kCheckToken, {{"stoken", "ST"}, {"sid", "S"}}}),
    [](const auto& info) { return std::string(info.param.action->act); });

TEST_F(ServantTest, LoginWithEmptyNameAndPasswordStillSendsAllThreeFields) {
  fake_.SetReply("UserCenter", "login", J(kLogin.good));
  std::string id, text;
  EXPECT_EQ(servant().Login("", "", id, text, current_), 0);
  const auto requests = fake_.Requests("UserCenter", "login");
  ASSERT_FALSE(requests.empty());
  // An empty value must not drop its field: comparing maps tells a username with an empty text
  // from no username at all.
  EXPECT_EQ(requests[0].fields,
            (std::map<std::string, std::string>{{"username", ""}, {"password", ""}, {"appid", "QV"}}));
}

TEST_F(ServantTest, NickNamesOfNobodyAreRefusedWithoutACall) {
  std::string nickname;
  EXPECT_EQ(servant().GetNickNames("", nickname, current_), NO_USER_PARAM_ERROR);
  std::string id;
  EXPECT_EQ(servant().LoginByQvtoken("", id, nickname, current_), NO_USER_PARAM_ERROR);
  // One count after both calls: neither an empty id list nor an empty token may reach the server.
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

}  // namespace
}  // namespace servant_test
