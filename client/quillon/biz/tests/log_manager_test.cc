// Usage records as the statistics service receives them, on the fake named
// by TS_CLIENT_ENDPOINTS.
#include "client/quillon/biz/log_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "client/framework/background_threads.h"
#include "client/framework/http_exchange.h"
#include "client/framework/log_front.h"
#include "client/framework/tests/log_test_support.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/tests/web_site.h"
#include "client/quillon/biz/variant_path.h"
#include "testing/loopback_port.h"

namespace quillon {
namespace {

using ts_testing::ScriptedReply;

const char kUsagePath[] = "/api/statistics/common/";

// Tries without waiting: the clock stands still, sleeps are only counted.
TServerAccess::Clock InstantClock(int* sleeps) {
  return {[] { return uint64_t{0}; }, [sleeps](int) { ++*sleeps; }};
}

class LogManagerTest : public testing::Test {
 protected:
  LogManagerTest() : fake_(quillon_test::WebSite::Get().fake()) {
    fake_.ClearRequests();
    fake_.SetPathReply(kUsagePath, ScriptedReply::Json(R"({"result":true})"));
    TLog::LoadConfig({"-LogToMode:File", "-LogOutLevel:Debug"});
  }
  ~LogManagerTest() override {
    TLog::LoadConfig({"-LogToMode:Null"});
    AppConfig().Config().map()->Erase("login");
  }

  // A manager whose records carry the machine id "m1" and the user alice.
  TLogManager Manager(TLogOpertion::MachineId mac = [] { return std::string("m1"); }) {
    ILogOpertion sender = TLogOpertion::Create(InstantClock(&sleeps_), std::move(mac));
    sender->SetZelkUrl(ClientEndpoints().usage);
    TLogManager manager(sender, [] { return std::string(" alice "); });
    manager.Init("Quillon", " 2.1 ");
    return manager;
  }

  std::vector<ts_testing::RecordedRequest> Posts() const { return fake_.Requests(); }

  std::string LogText() const { return ts_testing::ReadBytes(TLog::LogFilePath()); }

  ts_client_test::LogFolders folders_;
  ts_testing::FakePlatform& fake_;
  int sleeps_ = 0;
};

TEST_F(LogManagerTest, EachEventSendsItsPairsInOrder) {
  TLogManager manager = Manager();
  const std::string common = "action_type=brenux_tools&logtype=Quillon&ver=2.1&mac=m1&";
  struct Case {
    std::function<void()> send;
    std::string pairs;
  };
  const Case cases[] = {
      {[&] { manager.LogStart(false); }, "LogonUserName=alice&Opt=start"},
      {[&] { manager.LogCreateProject(false, "XM 1", 2052, 1033, true, false); },
       "LogonUserName=alice&Opt=Create_xm&xm=XM+1&Language=" +
           ts_client::FormEncode("简体中文 - 英文") + "&useSent=0&useTerm=1"},
      {[&] { manager.LogCreateProject(false, "XM2", 7777, -50, false, true); },
       "LogonUserName=alice&Opt=Create_xm&xm=XM2&Language=" +
           ts_client::FormEncode("[0] - 苗族语") + "&useSent=1&useTerm=0"},
      // The term count goes as MatchSent, the corpus count as MatchTerm.
      {[&] { manager.LogBuildWtd(false, "XM1", 3, 1000, 125, 40, 7, 9, true, false); },
       "LogonUserName=alice&Opt=Make_TransDoc&xm=XM1&DocNum=3&AllWord=1000&RepeatWord=125"
       "&AllSent=40&MatchSent=7&MatchTerm=9&IsCheckTerm=-1&IsCheckCorpus=0"},
      {[&] { manager.LogBuildFd(false, "XM1", 3, 1000, -1, 875, "OnlyTarget", "copy"); },
       "LogonUserName=alice&Opt=Make_Tar&xm=XM1&DocNum=3&AllWord=1000&RepeatWord=-1&AllSent=875"
       "&TargetModel=OnlyTarget&TargetForEmpty=copy"},
      {[&] { manager.LogUserLogin(false, "a&b=c"); }, "Opt=login&name=a%26b%3Dc"},
      {[&] { manager.LogCreateCloudLibrary(false, "术语库"); },
       "Opt=createcloudlibrary&LibraryName=" + ts_client::FormEncode("术语库")},
      {[&] { manager.LogExportToCloud(false, "L", 12); }, "Opt=exporttocloud&LibraryName=L&count=12"},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    c.send();
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 1u) << c.pairs;
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].path, kUsagePath);
    EXPECT_EQ(posts[0].body, common + c.pairs);
  }
  EXPECT_EQ(sleeps_, 0);
}

TEST_F(LogManagerTest, TheProcessManagerSendsInTheBackgroundAsNoUserYet) {
  TLogManager& manager = LogManager();
  manager.Init("Quillon", "");
  manager.LogStart(true);
  ASSERT_TRUE(fake_.WaitForRequests(1, std::chrono::seconds(20)));
  ASSERT_TRUE(ts_client::WaitForBackgroundThreads(std::chrono::seconds(20)));
  auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Field("LogonUserName"), "[NoLogon]");
  EXPECT_EQ(posts[0].Field("ver"), "[unknown]");
  EXPECT_EQ(posts[0].Field("mac").size(), 32u);  // the hashed machine id, or "mac_error"
  EXPECT_EQ(posts[0].body.find("action_type=brenux_tools&logtype=Quillon&ver="), 0u);

  VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", "  简 bob\t");
  fake_.ClearRequests();
  manager.LogStart(false);
  posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Field("LogonUserName"), "简 bob");
}

TEST_F(LogManagerTest, AMachineWithoutAdaptersStillSends) {
  TLogManager manager = Manager([]() -> std::string { throw std::runtime_error("no adapters"); });
  manager.LogStart(false);
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Field("mac"), "mac_error");
  EXPECT_NE(LogText().find("Zelk日志成功{\"result\":true}"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find(ClientEndpoints().usage + "/?action_type=brenux_tools&"),
            std::string::npos);
}

TEST_F(LogManagerTest, ADownEndpointGetsFourPostsAtMostThenTheFailureIsLogged) {
  fake_.SetPathReply(kUsagePath, ScriptedReply::Status(500, "down"));
  TLogManager manager = Manager();
  manager.LogStart(false);
  EXPECT_EQ(Posts().size(), 4u);
  EXPECT_EQ(sleeps_, 3);
  EXPECT_NE(LogText().find("Zelk日志失败"), std::string::npos) << LogText();

  // Nothing listens at all: the same, and nothing reaches the caller.
  ILogOpertion sender = TLogOpertion::Create(InstantClock(&sleeps_));
  sender->SetZelkUrl("http://127.0.0.1:" + std::to_string(ts_testing::ClosedLoopbackPort()));
  EXPECT_FALSE(sender->ZelkLog({"Opt", "start"}));
  sender->Log({"Opt", "start"});
}

}  // namespace
}  // namespace quillon
