// The agent program with its servant, run from a temporary installation
// against a fake platform: the port change after a failed start, the crash
// report on SIGUSR1, the stored user across a restart, and log files free
// of secrets.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <Ice/Ice.h>

#include "platform/textfile.h"
#include "tessarin/generated/server/qv_client_agent.h"
#include "tessarin/server/tests/support/temp_install.h"
#include "testing/fake_platform.h"
#include "testing/file_bytes.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tessarin_test::TempInstall;
using ts_testing::ScriptedReply;

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  ts_platform::ReadTextLines(path, &lines);
  return lines;
}

// Runs real agent processes and talks to them over Ice. GoogleTest builds a new fixture for each
// test, so the installation, key folder and scripted replies are not shared between tests, while a
// restart inside one test keeps them all.
class AgentE2eTest : public ::testing::Test {
 protected:
  // Set before a test body can start an agent and left alone until the fixture ends, so the agents
  // before and after a restart see the same key folder.
  AgentE2eTest() { ::setenv("TS_PROTECT_KEY_DIR", keys_.Sub("keys").c_str(), 1); }
  ~AgentE2eTest() override {
    // Null unless Agent() was called. Ice wants a communicator destroyed before its last reference
    // goes, and this body runs before the members are destroyed.
    if (ice_) ice_->destroy();
    ::unsetenv("TS_PROTECT_KEY_DIR");
  }
  // Checked here and not in the constructor, because a fatal assertion needs a void function; a
  // failure in SetUp also keeps the test body from running.
  void SetUp() override { ASSERT_EQ(install_.error(), ""); }

  // config.server for the installation's port, pointed at the fake.
  void PointAtFake() {
    install_.WriteServerConf(install_.port(), false);
    // Appending keeps the endpoint line first, without which ServerConfProblem refuses the file.
    // The stream is a temporary, closed at the end of this statement, so the settings are written
    // out before an agent starts.
    std::ofstream(install_.dir() + "/conf/config.server", std::ios::app)
        << "QV_URL=" << fake_.ApiBase() << "\r\nSYNC_URL=" << fake_.Url() << "/cloud/\r\n"
        << "MACHINE_TR_URL=" << fake_.Url() << "/v2transapi\r\n"
        << "REMOTE_MATCH_URL=" << fake_.Url() << "/procer/matchtext\r\nLOG_LEVEL=0\r\n";
    fake_.SetReply("UserCenter", "login",
                   ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","data":{"zelkid":"u1","nickname":"N","token":")" +
                                       token_ + R"("}})"));
    fake_.SetReply("UserCenter", "get_user_baseinfo",
                   ScriptedReply::Json(R"({"result":true,"errno":0,"msg":"","data":[{"nickname":"N"}]})"));
    fake_.SetReply("UserCenter", "get_access_token",
                   ScriptedReply::Json(R"({"result":true,"errno":0,"sid":")" + sid_ + R"(","stoken":")" + stoken_ + R"("})"));
    // An agent call that a test did not script is answered as a refusal.
    fake_.SetFallback(ScriptedReply::Json(R"({"result":false,"errno":1,"msg":"no"})"));
  }

  pid_t StartAgent() {
    // The console output lands inside the installation under a name ending in ".out", which
    // NoLogFileCarriesASecret searches as well.
    const pid_t pid = install_.Start(install_.agent_path(), {"-c"}, install_.dir() + "/agent.out");
    EXPECT_TRUE(install_.WaitForAnswer(install_.port()));
    return pid;
  }

  // A proxy of the agent with its own communicator.
  std::shared_ptr<QVCLIAGENT::QVTessarinPrx> Agent() {
    if (!ice_) {
      Ice::InitializationData init;
      init.properties = Ice::createProperties();
      // -1 turns off Ice's automatic retries: a failed call shows up as a failure, and no repeat
      // can disturb the request counts the tests check.
      init.properties->setProperty("Ice.RetryIntervals", "-1");
      ice_ = Ice::initialize(init);
    }
    // The unchecked cast makes no remote call, so the first contact is the test's own. The timeout
    // is 20000 ms, or 20 seconds.
    return Ice::uncheckedCast<QVCLIAGENT::QVTessarinPrx>(ice_->stringToProxy(
        "qvAgent:tcp -h 127.0.0.1 -p " + std::to_string(install_.port()) + " -t 20000"));
  }

  // Ends the agent through the interface and waits until it has gone.
  void ShutDown(pid_t pid) {
    Agent()->shutdown();
    // Waits at most 500 times 20 ms, about 10 seconds. 'Z' is a process that has ended but is not
    // yet reaped, which ReapEnded then collects. Running out of time does not fail the test here.
    for (int i = 0; i < 500 && TempInstall::State(pid) != 0 && TempInstall::State(pid) != 'Z'; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    install_.ReapEnded();
  }

  ts_testing::ShmScope scope_;
  ts_testing::TempDir keys_;
  TempInstall install_;
  ts_testing::FakePlatform fake_;
  Ice::CommunicatorPtr ice_;
  // Three distinct texts that ordinary output would not contain, so a hit in a log names the
  // secret that leaked.
  std::string token_ = "TOKEN-marker-71";
  std::string stoken_ = "STOKEN-marker-72";
  std::string sid_ = "SID-marker-73";
};

TEST_F(AgentE2eTest, TakenPortMovesTheNextStartOneUp) {
  // A negative result is accepted: if another program already holds 11000, the port is just as
  // taken for the agent.
  const int held = TempInstall::Listen(11000);
  install_.WriteServerConf(11000, true);
  std::string out;
  // This start cannot serve, yet 0 is expected: moving the port for the next start counts as an
  // orderly end.
  EXPECT_EQ(install_.Run(install_.agent_path(), {"-c"}, &out), 0);
  EXPECT_NE(out.find("exit success!"), std::string::npos) << out;
  // Every line kept, the port moved.
  EXPECT_EQ(Lines(install_.dir() + "/conf/config.server"),
            (std::vector<std::string>{"Tessarin.Endpoints = tcp -h 127.0.0.1 -p 11001",
                                      "Ice.Default.Timeout=10000", "Ice.Warn.Connections=1",
                                      "CHECK_SINGLE_INSTANCE=1"}));
  // Compared as bytes, which pins the CRLF line ends and the absence of one after the last line.
  EXPECT_EQ(ts_testing::ReadBytes(install_.dir() + "/conf/config.check"),
            "ip=127.0.0.1\r\nport=11001\r\nfinish=true");
  if (held >= 0) ::close(held);
  // The next start listens there, unless something else holds that port too.
  const int probe = TempInstall::Listen(11001);
  if (probe < 0) GTEST_SKIP() << "port 11001 is taken on this machine";
  ::close(probe);
  // StartAgent does not fit here, since it waits on install_.port() and this agent answers on
  // 11001.
  const pid_t pid = install_.Start(install_.agent_path(), {"-c"});
  EXPECT_TRUE(install_.WaitForAnswer(11001));
  ::kill(pid, SIGTERM);
}

TEST_F(AgentE2eTest, HotKeySignalWritesAUserTriggeredReport) {
  PointAtFake();
  const pid_t pid = StartAgent();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGUSR1), 0);
  std::string info;
  // The signal returns at once and the report is written by the other process, so the test polls,
  // for about 10 seconds at most.
  for (int i = 0; i < 500 && info.find("DumpType=user trigger dump") == std::string::npos; ++i) {
    // The Dump folder may not exist yet; with an error code the iterator is then simply empty
    // instead of throwing, and the next round looks again.
    std::error_code ec;
    for (const auto& report : fs::directory_iterator(install_.dir() + "/Dump", ec))
      info = ts_testing::ReadBytes(report.path().string() + "/info");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(info.find("DumpType=user trigger dump"), std::string::npos) << info;
  EXPECT_NE(info.find("reason=request"), std::string::npos) << info;
  // The agent goes on serving.
  EXPECT_TRUE(TempInstall::Ping(install_.port()));
  ShutDown(pid);
}

TEST_F(AgentE2eTest, StoredUserIsSignedInAtTheNextStart) {
  PointAtFake();
  pid_t pid = StartAgent();
  std::string user, text;
  ASSERT_EQ(Agent()->Login("name", "pw", user, text), 0);
  ASSERT_EQ(user, "u1");
  ShutDown(pid);
  // Done after the first agent has gone, so the counts below belong to the second start alone.
  fake_.ClearRequests();
  pid = StartAgent();
  // The user check of GetStokenSid passes for the stored user only.
  std::string stoken, sid;
  EXPECT_EQ(Agent()->GetStokenSid("u1", stoken, sid), 0);
  EXPECT_EQ(stoken, stoken_);
  const auto checked = fake_.Requests("UserCenter", "get_user_baseinfo");
  // Fatal, because the next line indexes the first element.
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0].Field("zelkids"), "u1");
  ASSERT_EQ(fake_.Requests("UserCenter", "get_access_token").size(), 1u);
  // The second agent was never given a login, so this token can only have come from what the first
  // one stored.
  EXPECT_EQ(fake_.Requests("UserCenter", "get_access_token")[0].Field("token"), token_);
  ShutDown(pid);
}

TEST_F(AgentE2eTest, NoLogFileCarriesASecret) {
  PointAtFake();
  const std::string password = "PASSWORD-marker-74";
  const pid_t pid = StartAgent();
  std::string a, b, c;
  ASSERT_EQ(Agent()->Login("name", password, a, b), 0);
  EXPECT_EQ(Agent()->GetAccessToken(token_, a, b), 0);
  EXPECT_EQ(Agent()->GetStokenSid("u1", a, b), 0);
  // Refused and malformed replies that carry the secrets as well.
  fake_.SetReply("UserCenter", "check_access_token",
                 ScriptedReply::Json(R"({"result":true,"token":")" + token_ + R"("})"));
  // The text stops inside the stoken string, with no closing quote or brace, so parsing fails
  // while both secrets are in the reply.
  fake_.SetReply("UserCenter", "get_access_token",
                 ScriptedReply::Text(R"({"errno":0,"sid":")" + sid_ + R"(","stoken":")" + stoken_));
  fake_.SetReply("UserCenter", "login",
                 ScriptedReply::Json(R"({"result":false,"errno":9,"msg":"","token":")" + token_ + R"("})"));
  EXPECT_NE(Agent()->CheckAccessToken(stoken_, sid_, a), 0);
  EXPECT_NE(Agent()->GetAccessToken(token_, a, b), 0);
  EXPECT_NE(Agent()->Login("name", password, a, b), 0);
  EXPECT_EQ(Agent()->Logout("u1"), 0);
  // The agent is ended before the search, so that its last log lines are in the files.
  ShutDown(pid);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(install_.dir())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().string();
    // Only logs and console output are searched; other files of the installation, such as the
    // settings, are passed over.
    const bool log = name.find("/log/") != std::string::npos || name.ends_with(".out");
    if (!log) continue;
    ++files;
    const std::string bytes = ts_testing::ReadBytes(name);
    for (const std::string& secret : {password, token_, stoken_, sid_})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << name;
  }
  // Without a minimum, a search that found no logs at all would pass.
  EXPECT_GE(files, 2);  // the INFO log and the console output at least
}

}  // namespace
