// The account calls against the fake named by TS_CLIENT_ENDPOINTS: the
// sign-in with its library fetch, and the user centre's token pair.
#include "client/quillon/biz/tarmek_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "client/framework/log_front.h"
#include "client/framework/tests/log_test_support.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/tarmek_token.h"
#include "client/quillon/biz/tests/web_site.h"
#include "client/quillon/biz/variant_path.h"

namespace quillon {
namespace {

using ts_testing::ScriptedReply;

const char kLibsPath[] = "/V5_0/";
const char kUcLogin[] = "/uc/V2_0/user/login/";
const char kUcAccess[] = "/uc/V2_0/user/getAccessToken/";
const char kMarker[] = "pw-MARKER-7781 &=";

TServerAccess::Clock InstantClock() {
  return {[] { return uint64_t{0}; }, [](int) {}};
}

class AccountTest : public testing::Test {
 protected:
  AccountTest()
      : fake_(quillon_test::WebSite::Get().fake()), config_(program_.path(), data_.path()) {
    ::setenv("TS_PROTECT_KEY_DIR", keys_.Sub("key").c_str(), 1);
    fake_.ClearRequests();
    fake_.SetPathReply(kLibsPath, ScriptedReply::Json(R"({"data":[]})"));
  }
  ~AccountTest() override { ::unsetenv("TS_PROTECT_KEY_DIR"); }

  ITarmekServiceOpertion Account() {
    ITarmekServiceOpertion account = TTarmekServiceOpertion::Create(InstantClock());
    account->SetUrl(ClientEndpoints().api);
    return account;
  }

  std::vector<ts_testing::RecordedRequest> LoginPosts() const {
    return fake_.Requests("UserCenter", "login");
  }
  std::vector<ts_testing::RecordedRequest> Fetches() const {
    std::vector<ts_testing::RecordedRequest> fetches;
    for (const auto& r : fake_.Requests())
      if (r.path == kLibsPath) fetches.push_back(r);
    return fetches;
  }

  void SignedInAs(const std::string& user, const std::string& password) {
    VarSetItem(VarPath(config_.AppDataConfig(), {"login"}), "user", user);
    config_.SetLoginPassword(password);
  }
  std::string Stored(const char* key) const {
    return VarAsText(VarItem(config_.Config(), {"login", key}));
  }

  ts_testing::FakePlatform& fake_;
  ts_testing::TempDir program_, data_, keys_;
  TAppConfig config_;
};

TEST_F(AccountTest, TheLibrariesAreFetchedWhenAnyJsonObjectCameBack) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool signed_in;
    bool fetched;
  };
  const Case cases[] = {
      {"true", ScriptedReply::Json(R"({"result":true,"uid":"7"})"), true, true},
      {"text true", ScriptedReply::Json(R"({"result":"true"})"), true, true},
      {"text false", ScriptedReply::Json(R"({"result":"false"})"), false, true},
      {"false", ScriptedReply::Json(R"({"result":false})"), false, true},
      {"no result", ScriptedReply::Json(R"({"msg":"?"})"), false, true},
      {"number", ScriptedReply::Json(R"({"result":1})"), false, true},
      {"no JSON", ScriptedReply::Text("<html>busy</html>"), false, false},
      {"an array", ScriptedReply::Json(R"([{"result":true}])"), false, false},
      {"truncated", ScriptedReply::Json(R"({"result":tr)"), false, false},
      {"a server error", ScriptedReply::Json(R"({"result":true})", 500), false, false},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    fake_.SetReply("UserCenter", "login", c.reply);
    ITarmekServiceOpertion account = Account();
    TAccount info;
    info.UserName = "left over";
    EXPECT_EQ(account->Login("alice", "secret", info), c.signed_in) << c.name;
    EXPECT_EQ(info.UserName, "") << c.name;
    EXPECT_EQ(Fetches().size(), c.fetched ? 1u : 0u) << c.name;
    EXPECT_EQ(account->Libs().has_value(), c.fetched) << c.name;
  }
}

TEST_F(AccountTest, TheSignInSendsItsPairsAndTheFetchItsTag) {
  fake_.SetReply("UserCenter", "login", ScriptedReply::Json(R"({"result":true})"));
  fake_.SetPathReply(kLibsPath, ScriptedReply::Json(R"({"data":[
      {"library_id":"L1","library_name":"合同术语"},
      {"library_id":2,"library_name":"not a text id"},
      {"library_id":"L3"},
      "no object",
      {"library_id":"L1","library_name":"合同术语 2"}]})"));
  ITarmekServiceOpertion account = Account();
  TAccount info;
  ASSERT_TRUE(account->Login("a&b=c 张", kMarker, info));

  const auto posts = LoginPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Field("appid"), "QV");
  EXPECT_EQ(posts[0].Field("username"), "a&b=c 张");
  EXPECT_EQ(posts[0].Field("password"), kMarker);
  EXPECT_EQ(posts[0].body.find("appid=QV&username="), 0u);

  const auto fetches = Fetches();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].query.at("m"), "SkeldaWorld");
  EXPECT_EQ(fetches[0].query.at("c"), "Learn");
  EXPECT_EQ(fetches[0].query.at("a"), "getTermAndSentenceLib");
  EXPECT_EQ(fetches[0].Field("utag"), account->Tag());
  EXPECT_EQ(account->Tag().size(), 36u);
  EXPECT_EQ(account->Tag().find_first_of("{}"), std::string::npos);
  EXPECT_NE(account->Tag(), Account()->Tag());
  ASSERT_TRUE(account->Libs().has_value());
  EXPECT_EQ(*account->Libs(), (std::map<std::string, std::string>{{"L1", "合同术语 2"}}));

  // A fetch without a "data" array keeps the libraries of the last one.
  fake_.SetPathReply(kLibsPath, ScriptedReply::Json(R"({"data":{"L9":"x"}})"));
  ASSERT_TRUE(account->Login("a", "b", info));
  EXPECT_EQ(account->Libs()->size(), 1u);
}

TEST_F(AccountTest, TheTokenPairComesFromTwoRequestsOfTheUserCentre) {
  SignedInAs("a&b 张", kMarker);
  fake_.SetPathReply(kUcLogin, ScriptedReply::Json(R"({"result":true,"token":"t k&n"})"));
  fake_.SetPathReply(kUcAccess, ScriptedReply::Json(R"({"result":true,"stoken":"S1","sid":"I1"})"));
  get_tarmek_token(config_, ClientEndpoints().user_centre);
  EXPECT_EQ(Stored("tarmek_stoken"), "S1");
  EXPECT_EQ(Stored("tarmek_sid"), "I1");

  const auto requests = fake_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, kUcLogin);
  EXPECT_EQ(requests[0].query.at("username"), "a&b 张");
  EXPECT_EQ(requests[0].query.at("password"), kMarker);
  EXPECT_EQ(requests[0].query.at("appid"), "qv");
  EXPECT_EQ(requests[1].path, kUcAccess);
  EXPECT_EQ(requests[1].query.at("token"), "t k&n");
  EXPECT_EQ(requests[1].query.at("appid"), "qv");
}

TEST_F(AccountTest, AFailedTokenFetchKeepsBothValues) {
  SignedInAs("alice", "secret");
  struct Case {
    const char* name;
    ScriptedReply login;
    ScriptedReply access;
  };
  const ScriptedReply good_login = ScriptedReply::Json(R"({"result":true,"token":"t"})");
  const ScriptedReply good_access = ScriptedReply::Json(R"({"result":true,"stoken":"S","sid":"I"})");
  const Case cases[] = {
      {"refused", ScriptedReply::Json(R"({"result":false,"token":"t"})"), good_access},
      {"text true", ScriptedReply::Json(R"({"result":"true","token":"t"})"), good_access},
      {"no JSON", ScriptedReply::Text("busy"), good_access},
      {"no token", ScriptedReply::Json(R"({"result":true})"), good_access},
      {"a number token", ScriptedReply::Json(R"({"result":true,"token":5})"), good_access},
      {"a server error", ScriptedReply::Json(R"({"result":true,"token":"t"})", 500), good_access},
      {"access refused", good_login, ScriptedReply::Json(R"({"result":false})")},
      {"no sid", good_login, ScriptedReply::Json(R"({"result":true,"stoken":"S"})")},
      {"a nested stoken", good_login,
       ScriptedReply::Json(R"({"result":true,"stoken":{"a":1},"sid":"I"})")},
      {"deep nesting", good_login,
       ScriptedReply::Json(std::string(5000, '[') + std::string(5000, ']'))},
  };
  for (const Case& c : cases) {
    StoreTarmekToken(config_, {"old", "oldsid"});
    fake_.SetPathReply(kUcLogin, c.login);
    fake_.SetPathReply(kUcAccess, c.access);
    get_tarmek_token(config_, ClientEndpoints().user_centre);
    EXPECT_EQ(Stored("tarmek_stoken"), "old") << c.name;
    EXPECT_EQ(Stored("tarmek_sid"), "oldsid") << c.name;
  }
  // A user centre that does not answer at all.
  get_tarmek_token(config_, "http://127.0.0.1:1/");
  EXPECT_EQ(Stored("tarmek_stoken"), "old");
}

TEST_F(AccountTest, ThePasswordReachesNoLog) {
  ts_client_test::LogFolders folders;
  TLog::LoadConfig({"-LogToMode:File", "-LogOutLevel:Debug"});
  testing::internal::CaptureStderr();
  fake_.SetReply("UserCenter", "login", ScriptedReply::Json(R"({"result":true})"));
  fake_.SetPathReply(kUcLogin, ScriptedReply::Json(R"({"result":true,"token":"t"})"));
  fake_.SetPathReply(kUcAccess, ScriptedReply::Json(R"({"result":true,"stoken":"S","sid":"I"})"));
  fake_.SetPathReply("/api/statistics/common/", ScriptedReply::Json(R"({"result":true})"));
  TAccount info;
  EXPECT_TRUE(Account()->Login("alice", kMarker, info));
  SignedInAs("alice", kMarker);
  get_tarmek_token(config_, ClientEndpoints().user_centre);
  LogManager().LogUserLogin(false, "alice");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string log = ts_testing::ReadBytes(TLog::LogFilePath());
  TLog::LoadConfig({"-LogToMode:Null"});
  EXPECT_NE(log.find("name=alice"), std::string::npos) << log;  // the log was written
  for (const std::string& text : {log, err}) {
    EXPECT_EQ(text.find("pw-MARKER"), std::string::npos) << text;
    EXPECT_EQ(text.find("pw-MARKER-7781+%26%3D"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quillon
