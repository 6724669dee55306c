// Sign-in and sign-out: the usable flag from start-up to the first
// successful sign-in, what a failed sign-in leaves alone, and the stored
// user across a restart.
#include <filesystem>

#include "tessarin/common/platform_call.h"
#include "tessarin/common/user_token.h"
#include "tessarin/model/user_key.h"
#include "tessarin/svc_inf_impl/tests/servant_fixture.h"
#include "testing/file_bytes.h"
#include "testing/log_capture.h"

namespace servant_test {
namespace {

namespace fs = std::filesystem;

int QvdbFiles(const std::string& folder) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".qvdb") ++n;
  return n;
}

// User and token joined by a slash, for instance "u1/tok-1", so that one comparison covers both.
// The result code of the read is dropped: a failed read shows only as a text other than the
// expected one.
std::string StoredUser(const std::string& work) {
  std::string user, token;
  tessarin::ReadUserTokenFile(work, &user, &token);
  return user + "/" + token;
}

// The work directory is fresh and holds no user.token, so Init succeeds with nobody signed in. The
// same Sync call is made before and after the sign-in to show that the flag alone turns it from
// kAgentNotUsable to 1.
TEST_F(ServantTest, WithoutStoredUserTheAgentIsNotUsableUntilASignIn) {
  EXPECT_EQ(servant().Init(), 0);
  EXPECT_FALSE(servant().IsUsable());
  EXPECT_EQ(fake_.RequestCount(), 0u);  // nobody to check
  std::string stoken, sid;
  EXPECT_EQ(servant().GetAccessToken("t", stoken, sid, current_), tessarin::kAgentNotUsable);
  EXPECT_EQ(servant().Sync(1, 1, current_), tessarin::kAgentNotUsable);
  EXPECT_EQ(SignIn("u1"), 0);
  EXPECT_TRUE(servant().IsUsable());
  EXPECT_EQ(servant().Sync(1, 1, current_), 1);
}

TEST_F(ServantTest, StoredUserRefusedAtStartMakesTheAgentUnusableButStartsItsEnvironment) {
  // Written before the first call of servant(), because Init is what picks up the stored user.
  ASSERT_EQ(tessarin::WriteUserTokenFile(work_.path(), "u1", "tok-1"), 0);
  fake_.SetReply("UserCenter", "get_user_baseinfo",
                 ScriptedReply::Json(R"({"result":false,"errno":3,"msg":"gone"})"));
  EXPECT_EQ(servant().Init(), 0);
  EXPECT_FALSE(servant().IsUsable());
  // A refusal clears the usable flag and nothing else: the stored user still counts as signed in
  // and the workers run.
  EXPECT_EQ(servant().SignedInUser(), "u1");
  EXPECT_TRUE(servant().EnvironmentRunning());
  const auto asked = fake_.Requests("UserCenter", "get_user_baseinfo");
  // One request, so a refusal at start is not tried again, unlike refused credentials in Login.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Field("zelkids"), "u1");
}

// No answer is treated differently from a refusal: the agent stays usable, so a user whose network
// is down at start can go on working.
TEST_F(ServantTest, UnreachablePlatformAtStartLeavesTheAgentUsable) {
  ASSERT_EQ(tessarin::WriteUserTokenFile(work_.path(), "u1", "tok-1"), 0);
  // The reply is held back for 4 s, longer than both the 1 s limit set below and the 2 s of the
  // fixture, so the check times out whichever of the two is in force.
  fake_.SetReply("UserCenter", "get_user_baseinfo", ScriptedReply::Json("{}").WithDelay(4000));
  CModelSysSetting::Instance()->SetCommonReqTimeout(1);
  EXPECT_EQ(servant().Init(), 0);
  EXPECT_TRUE(servant().IsUsable());
  EXPECT_TRUE(servant().EnvironmentRunning());
}

// Each sign-in that succeeds makes an unusable agent usable again.
struct SignInCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // The UserCenter action that the fake platform answers with `reply`; it has to be the one the
  // operation in `run` really calls, or the fallback refusal is served instead.
  const char* act;
  const char* reply;
  // Calls the operation and passes on its return code. The texts it gives out are dropped, since
  // the test looks at the servant's state.
  std::function<int(QVTessarinI&, const Ice::Current&)> run;
};

class UsableAgainTest : public ServantTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(UsableAgainTest, SignInSuccessMakesTheAgentUsable) {
  // With no stored user, Init leaves the agent unusable. Without this step the test could pass on
  // an agent that had been usable all along, which the assertion below rules out.
  servant().Init();
  ASSERT_FALSE(servant().IsUsable());
  fake_.SetReply("UserCenter", GetParam().act, ScriptedReply::Json(GetParam().reply));
  EXPECT_EQ(GetParam().run(servant(), current_), 0);
  EXPECT_TRUE(servant().IsUsable());
  // Each case's reply names u9, so this one check fits them all.
  EXPECT_EQ(servant().SignedInUser(), "u9");
  EXPECT_TRUE(servant().EnvironmentRunning());
}

// The replies differ in where the token stands: inside data for login, at the top level for
// check_access_token, and nowhere for get_user_profile, where the caller hands in t9 itself. The
// user sits in data for the first two and in user for the third.
INSTANTIATE_TEST_SUITE_P(
    Operations, UsableAgainTest,
    ::testing::Values(
        SignInCase{"Login", "login", R"({"result":true,"errno":0,"msg":"","data":{"zelkid":"u9","nickname":"N","token":"t9"}})",
                   [](QVTessarinI& s, const Ice::Current& c) {
                     std::string id, text;
                     return s.Login("n", "p", id, text, c);
                   }},
        SignInCase{"CheckAccessToken", "check_access_token",
                   R"({"result":true,"data":{"zelkid":"u9","nickname":"N"},"token":"t9"})",
                   [](QVTessarinI& s, const Ice::Current& c) {
                     std::string token;
                     return s.CheckAccessToken("st", "sid", token, c);
                   }},
        SignInCase{"LoginByQvtoken", "get_user_profile",
                   R"({"result":true,"errno":0,"msg":"","user":{"zelkid":"u9","nickname":"N"}})",
                   [](QVTessarinI& s, const Ice::Current& c) {
                     std::string id, nick;
                     return s.LoginByQvtoken("t9", id, nick, c);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServantTest, LoginGivesTheUserAndNicknameWithToken) {
  fake_.SetReply("UserCenter", "login", ScriptedReply::Json(LoginReply("u1", "tok-1", "Anna")));
  std::string id, text;
  // The last three bytes of the name are U+3000, the ideographic space, in UTF-8, so the trim has
  // to handle more than ASCII blanks.
  ASSERT_EQ(servant().Login(" \t name\xE3\x80\x80", "pw", id, text, current_), 0);
  EXPECT_EQ(id, "u1");
  // Login packs two values into one text, nickname, comma, token; callers split it at the comma.
  EXPECT_EQ(text, "Anna,tok-1");
  // The name is trimmed for the sign-in itself, not for the credential check.
  const auto sent = fake_.Requests("UserCenter", "login");
  // One Login makes two requests with the same action: first the credential check, then the
  // sign-in. A single scripted reply therefore has to satisfy both.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Field("username"), " \t name\xE3\x80\x80");
  EXPECT_EQ(sent[1].Field("username"), "name");
  EXPECT_EQ(StoredUser(work_.path()), "u1/tok-1");
  EXPECT_EQ(CModelSysSetting::Instance()->GetUserID(), "u1");
  EXPECT_EQ(CModelSysSetting::Instance()->GetToken(), "tok-1");
}

// A token that is present but empty still signs the user in, and the comma goes away with it. A
// reply with no token field at all fails instead, see SignInReplyWithoutTokenChangesNothing.
TEST_F(ServantTest, LoginWithAnEmptyTokenGivesTheNicknameAlone) {
  fake_.SetReply("UserCenter", "login", ScriptedReply::Json(LoginReply("u1", "", "Anna")));
  std::string id, text;
  ASSERT_EQ(servant().Login("n", "p", id, text, current_), 0);
  EXPECT_EQ(text, "Anna");
}

// The second sign-in meets an environment that is already running, and must leave one running for
// the same user.
TEST_F(ServantTest, LoginTwiceRestartsTheSameUsersEnvironment) {
  ASSERT_EQ(SignIn("u1"), 0);
  ASSERT_EQ(SignIn("u1"), 0);
  EXPECT_TRUE(servant().EnvironmentRunning());
  EXPECT_EQ(servant().SignedInUser(), "u1");
}

TEST_F(ServantTest, RefusedCredentialsAreTriedThreeTimesWithTwoPauses) {
  fake_.SetReply("UserCenter", "login",
                 ScriptedReply::Json(R"({"result":false,"errno":7,"msg":"bad password"})"));
  std::string id, text;
  // This refusal has no data object and ends as JSON_PARSE_ERROR. The one in
  // RefusedLoginGivesTheOldIdButNoToken has data and ends as -7, its errno negated.
  EXPECT_EQ(servant().Login("n", "p", id, text, current_), JSON_PARSE_ERROR);
  EXPECT_EQ(fake_.Requests("UserCenter", "login").size(), 3u);
  // Three attempts have two gaps between them. The fixture's sleeper counts the pauses without
  // waiting, so the test does not slow down.
  EXPECT_EQ(pauses_, 2);
}

TEST_F(ServantTest, EmptyPlatformAddressRefusesTheSignInWithoutACall) {
  // Must come before the first servant() call: the servant is built from settings_ at that moment,
  // and a later change would not reach it through this fixture.
  settings_.sync_url = "";
  std::string id, text;
  EXPECT_EQ(servant().Login("n", "p", id, text, current_), URL_NOFCONFIG_ERROR);
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

// A failed sign-in leaves everything as it was: the user, the token, the
// running environment, the group, user.token, and gives out no token.
class FailedSignInTest : public ServantTest {
 protected:
  // Signs in first so that there is a state to lose. The group goes into both the file and the
  // process-wide settings, because ExpectUnchanged reads each of them.
  void SetUp() override {
    ASSERT_EQ(SignIn("u1", "tok-1"), 0);
    ts_testing::WriteBytes(work_.Sub("conf/group.config"), "g7");
    CModelSysSetting::Instance()->SetGroupID("g7");
  }
  // Looks at the servant, the files on disk and the process-wide settings separately, since a
  // sign-in that gave up halfway could have changed one and not the others.
  void ExpectUnchanged() {
    EXPECT_EQ(servant().SignedInUser(), "u1");
    EXPECT_TRUE(servant().EnvironmentRunning());
    EXPECT_EQ(StoredUser(work_.path()), "u1/tok-1");
    EXPECT_EQ(CModelSysSetting::Instance()->GetUserID(), "u1");
    EXPECT_EQ(CModelSysSetting::Instance()->GetToken(), "tok-1");
    EXPECT_EQ(CModelSysSetting::Instance()->GetGroupID(), "g7");
    EXPECT_EQ(ts_testing::ReadBytes(work_.Sub("conf/group.config")), "g7");
  }
};

TEST_F(FailedSignInTest, RefusedLoginGivesTheOldIdButNoToken) {
  fake_.SetReply("UserCenter", "login",
                 ScriptedReply::Json(R"({"result":false,"errno":7,"msg":"no","data":{"zelkid":"u2","nickname":"M"}})"));
  std::string id, text;
  // The errno 7 of the reply comes back negated. The id given out is that of the user still signed
  // in, u1, although the reply names u2.
  EXPECT_EQ(servant().Login("other", "pw", id, text, current_), -7);
  EXPECT_EQ(id, "u1");
  EXPECT_EQ(text, "");
  ExpectUnchanged();
}

TEST_F(FailedSignInTest, SignInReplyWithoutTokenChangesNothing) {
  // Passes the credential check, fails the sign-in itself.
  fake_.SetReply("UserCenter", "login",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","data":{"zelkid":"u2","nickname":"M"}})"));
  std::string id, text;
  EXPECT_EQ(servant().Login("other", "pw", id, text, current_), JSON_PARSE_ERROR);
  EXPECT_EQ(id, "u1");
  EXPECT_EQ(text, "");
  ExpectUnchanged();
}

TEST_F(FailedSignInTest, RefusedTokenChecksChangeNothing) {
  fake_.SetReply("UserCenter", "check_access_token", ScriptedReply::Json(R"({"result":false})"));
  fake_.SetReply("UserCenter", "get_user_profile",
                 ScriptedReply::Json(R"({"result":false,"errno":4,"msg":"expired"})"));
  std::string token, id, nick;
  // A refused access token gives a fixed code, while LoginByQvtoken below negates the errno of the
  // reply, 4 to -4. The state is checked once, after both.
  EXPECT_EQ(servant().CheckAccessToken("st", "sid", token, current_), CHECK_ACCESSTOKEN_ERROR);
  EXPECT_EQ(servant().LoginByQvtoken("t2", id, nick, current_), -4);
  ExpectUnchanged();
}

TEST_F(ServantTest, LogoutKeepsTheUserAndTokenForTheNextStart) {
  ASSERT_EQ(SignIn("u1", "tok-1"), 0);
  // Logging out somebody else is refused and must not stop the environment of the user who is
  // signed in.
  EXPECT_EQ(servant().Logout("u2", current_), NONE_LOGIN_ERROR);
  EXPECT_TRUE(servant().EnvironmentRunning());
  EXPECT_EQ(servant().Logout("u1", current_), 0);
  EXPECT_FALSE(servant().EnvironmentRunning());
  // Logout ends the workers but neither clears the usable flag nor forgets the user, so code that
  // needs a running environment has to ask EnvironmentRunning, not these two.
  EXPECT_TRUE(servant().IsUsable());
  EXPECT_EQ(servant().SignedInUser(), "u1");
  EXPECT_EQ(StoredUser(work_.path()), "u1/tok-1");
  // Stopping again only rewrites user.token.
  EXPECT_EQ(servant().StopUserEnvironment(), 0);
  EXPECT_EQ(StoredUser(work_.path()), "u1/tok-1");
}

TEST_F(ServantTest, LogoutOfNobodyWhileNobodyIsSignedIn) {
  // With nobody signed in the empty id is accepted, whereas a foreign id gives NONE_LOGIN_ERROR
  // while u1 is signed in.
  EXPECT_EQ(servant().Logout("", current_), 0);
  EXPECT_FALSE(servant().EnvironmentRunning());
}

TEST_F(ServantTest, EmptyUserGetsNoEnvironmentAndNoDatabases) {
  EXPECT_EQ(servant().StartUserEnvironment(), USRID_NOTEXIST_ERROR);
  EXPECT_FALSE(servant().EnvironmentRunning());
  // Zero includes the templates: the empty user is turned away before any of the six files that a
  // first sign-in leaves here is made.
  EXPECT_EQ(QvdbFiles(work_.path()), 0);
}

TEST_F(ServantTest, SignInMakesTheUsersDatabasesAndIndexes) {
  ASSERT_EQ(SignIn("u1"), 0);
  EXPECT_EQ(QvdbFiles(work_.path()), 6);  // three of the user, three templates
  bool term = false, sent = false;
  // Searches recursively because the index folders lie below the user's own folder, while the
  // databases counted above lie directly in the work directory.
  for (const auto& entry : fs::recursive_directory_iterator(work_.path())) {
    term = term || entry.path().filename() == "term_indexes";
    sent = sent || entry.path().filename() == "sent_indexes";
  }
  EXPECT_TRUE(term);
  EXPECT_TRUE(sent);
}

TEST_F(ServantTest, SentenceIndexFolderIsConfigurable) {
  // Set before SignIn, which makes the servant from settings_. Only the sentence index moves; the
  // term index keeps its folder name.
  settings_.sent_basedir = "idx";
  ASSERT_EQ(SignIn("u1"), 0);
  // The folder name is the key of the user id with "QVTessarin" appended, not of the id alone.
  const std::string user_dir = work_.Sub(tessarin::MakeUserKey("u1QVTessarin"));
  EXPECT_TRUE(fs::is_directory(user_dir + "/idx"));
  EXPECT_TRUE(fs::is_directory(user_dir + "/term_indexes"));
  EXPECT_FALSE(fs::exists(user_dir + "/sent_indexes"));
}

// Nothing outside the servant may reach a servant that is gone.
TEST_F(ServantTest, DestroyedServantIsUnregistered) {
  servant().Init();
  ASSERT_EQ(SignIn("u1"), 0);
  EXPECT_TRUE(servant().EnvironmentRunning());
  EXPECT_EQ(CModelSysSetting::Instance()->GetAgent(), &servant());
  ASSERT_EQ(servant().Logout("u1", current_), 0);
  EXPECT_FALSE(servant().EnvironmentRunning());
  DropServant();
  // Asks the settings directly: a call of servant() here would make a new servant.
  EXPECT_EQ(CModelSysSetting::Instance()->GetAgent(), nullptr);
}

// A stop asks each worker once; the destruction of the servant after it
// finds nobody left to ask.
TEST_F(ServantTest, AStopAsksEachWorkerOnceToQuit) {
  ASSERT_EQ(SignIn("u1"), 0);
  // Starts after the sign-in, so the captured lines cover just the logout and the destruction.
  ts_testing::LogCapture log;
  ASSERT_EQ(servant().Logout("u1", current_), 0);
  DropServant();
  for (const std::string worker : {"CSynchronizer", "CTimingSynchronizer", "CIndexer", "CMatcher"}) {
    int asked = 0, quit = 0;
    for (const ts_testing::LoggedLine& line : log.Lines()) {
      // Each comparison adds 0 or 1. The whole line must match, so a reworded log message in a
      // worker makes the counts 0 here.
      asked += line.text == worker + " WaitToQuit...!";
      quit += line.text == worker + " has quit!";
    }
    // A count of 2 would mean that the destruction asked a worker again, 0 that the stop missed
    // it.
    EXPECT_EQ(asked, 1) << worker;
    EXPECT_EQ(quit, 1) << worker;
  }
}

TEST_F(ServantTest, StokenAndSidForTheSignedInUsersToken) {
  ASSERT_EQ(SignIn("u1", "tok-1"), 0);
  fake_.SetReply("UserCenter", "get_access_token",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"sid":"S","stoken":"ST"})"));
  std::string stoken, sid;
  EXPECT_EQ(servant().GetStokenSid("u2", stoken, sid, current_), NONE_LOGIN_ERROR);
  EXPECT_EQ(servant().GetStokenSid("u1", stoken, sid, current_), 0);
  EXPECT_EQ(stoken + "/" + sid, "ST/S");
  const auto sent = fake_.Requests("UserCenter", "get_access_token");
  // Two calls but one request: the call for u2 was refused before the platform was asked.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Field("token"), "tok-1");
}

TEST_F(ServantTest, StoredUserIsSignedInAgainAtTheNextStart) {
  ASSERT_EQ(SignIn("u-1", "tok-1"), 0);
  DropServant();
  // Markers with a '-', which Base64 text never holds, so a hit means clear text.
  const std::string file = ts_testing::ReadBytes(work_.Sub("conf/user.token"));
  EXPECT_EQ(file.find("tok-1"), std::string::npos);  // protected, not in clear
  EXPECT_EQ(file.find("u-1"), std::string::npos);
  // Without this reply the fixture's fallback would refuse the stored user and Init would leave
  // the agent unusable.
  fake_.SetReply("UserCenter", "get_user_baseinfo", ScriptedReply::Json(BaseInfoReply("Nick")));
  EXPECT_EQ(servant().Init(), 0);
  EXPECT_TRUE(servant().IsUsable());
  EXPECT_EQ(servant().SignedInUser(), "u-1");
  EXPECT_TRUE(servant().EnvironmentRunning());
  EXPECT_EQ(CModelSysSetting::Instance()->GetToken(), "tok-1");
}

// No log line carries a password, token, stoken or sid, whatever the
// replies: planted markers never show up.
TEST_F(ServantTest, SignInSuiteLogsNoSecret) {
  const std::string pw = "PW-marker-1", tok = "TOK-marker-2", st = "ST-marker-3",
                    sid = "SID-marker-4", qv = "QV-marker-5";
  // Must be in place before the first call that handles a marker, or its lines would go unseen.
  ts_testing::LogCapture log;
  const auto login = LoginReply("u1", tok);
  fake_.SetReply("UserCenter", "login", ScriptedReply::Json(login));
  fake_.SetReply("UserCenter", "get_access_token",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"sid":")" + sid + R"(","stoken":")" + st + R"("})"));
  fake_.SetReply("UserCenter", "check_access_token",
                 ScriptedReply::Json(R"({"result":true,"data":{"zelkid":"u1","nickname":"N"},"token":")" + tok + R"("})"));
  fake_.SetReply("UserCenter", "get_user_profile",
                 ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","user":{"zelkid":"u1","nickname":"N","token":")" + tok + R"("}})"));
  std::string a, b, c;
  EXPECT_EQ(servant().Login("name", pw, a, b, current_), 0);
  EXPECT_EQ(servant().GetAccessToken(tok, a, b, current_), 0);
  EXPECT_EQ(servant().GetStokenSid("u1", a, b, current_), 0);
  EXPECT_EQ(servant().CheckAccessToken(st, sid, a, current_), 0);
  EXPECT_EQ(servant().LoginByQvtoken(qv, a, b, current_), 0);
  // Malformed replies that still carry the secrets.
  fake_.SetReply("UserCenter", "login", ScriptedReply::Text(login.substr(0, login.size() - 3)));
  // Ends inside the stoken's value, so the text is no valid JSON though both secrets are complete
  // in it. The login reply above likewise loses its last three characters, the closing quote and
  // two braces, and keeps the whole token.
  fake_.SetReply("UserCenter", "get_access_token", ScriptedReply::Text(R"({"sid":")" + sid + R"(","stoken":")" + st));
  // Valid JSON this time, but without the data object; the next reply lacks the result and the
  // user's id. Both lead into checks for missing fields rather than into parse errors.
  fake_.SetReply("UserCenter", "check_access_token", ScriptedReply::Json(R"({"result":true,"token":")" + tok + R"("})"));
  fake_.SetReply("UserCenter", "get_user_profile", ScriptedReply::Json(R"({"errno":0,"user":{"token":")" + tok + R"("}})"));
  // The return codes are left unchecked, as only what these calls log matters here.
  servant().Login("name", pw, a, b, current_);
  servant().GetAccessToken(tok, a, b, current_);
  servant().CheckAccessToken(st, sid, a, current_);
  servant().LoginByQvtoken(qv, a, b, current_);
  servant().Logout("u1", current_);
  // An empty capture would pass every check below without proving anything.
  ASSERT_FALSE(log.Lines().empty());
  for (const std::string& secret : {pw, tok, st, sid, qv}) {
    EXPECT_FALSE(log.Contains(secret)) << secret;
  }
}

}  // namespace
}  // namespace servant_test
