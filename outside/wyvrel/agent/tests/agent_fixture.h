// The library side against the real agent: Tessarin installed in a
// temporary folder that stands for the client's folder (so that its
// conf/config.check is the default one), run in console mode against the
// fake platform loaded with the demo account (demo/platform).
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Ice/Ice.h>

#include "backend.h"
#include "tessarin/generated/server/qv_client_agent.h"
#include "tessarin/server/tests/support/temp_install.h"
#include "testing/fake_platform.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"

namespace wyvrel::agent_test {

using Clock = std::chrono::steady_clock;
using tessarin_test::TempInstall;

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Lib {
  std::string id, name;
  bool is_term = false;
};

class AgentTest : public ::testing::Test {
 protected:
  AgentTest() { ::setenv("TS_PROTECT_KEY_DIR", keys_.Sub("keys").c_str(), 1); }
  ~AgentTest() override {
    backend_.reset();
    if (ice_) ice_->destroy();
    ::unsetenv("TS_PROTECT_KEY_DIR");
  }

  void SetUp() override {
    ASSERT_EQ(install_.error(), "");
    std::string error;
    ASSERT_TRUE(ts_testing::LoadScriptFolder(TS_DEMO_PLATFORM, &fake_, &error)) << error;
    PointAtFake(install_.port());
    ASSERT_GT(StartAgent(), 0);
    backend_ = MakeAgentBackend(install_.dir());
  }

  // config.server for `port`, with the fake's addresses, no timed sync and
  // every log line.
  void PointAtFake(int port) {
    port_ = port;
    install_.WriteServerConf(port, false);
    std::ofstream(install_.dir() + "/conf/config.server", std::ios::app)
        << "QV_URL=" << fake_.ApiBase() << "\r\nSYNC_URL=" << fake_.Url() << "/cloud/\r\n"
        << "REMOTE_MATCH_URL=" << fake_.ApiBase() << "app=api&mod=Match&act=matchtext\r\n"
        << "TIMINGSYNC_ON=0\r\nLOG_LEVEL=0\r\n";
  }

  // Starts the agent on the port of config.server and waits until it has
  // written config.check (it answers just before); its console output goes
  // to a file of its own per start.
  pid_t StartAgent() {
    const std::string check = install_.dir() + "/conf/config.check";
    ::unlink(check.c_str());
    const std::string out = install_.dir() + "/agent" + std::to_string(++starts_) + ".out";
    pid_ = install_.Start(install_.agent_path(), {"-c"}, out);
    EXPECT_TRUE(install_.WaitForAnswer(port_));
    EXPECT_NE(install_.WaitForCheckFile().find("finish=true"), std::string::npos);
    return pid_;
  }

  // Ends the agent through its interface and waits until it has gone.
  void StopAgent() {
    try {
      Raw()->shutdown();
    } catch (const Ice::Exception&) {
      ::kill(pid_, SIGKILL);
    }
    for (int i = 0; i < 500 && TempInstall::State(pid_) != 0 && TempInstall::State(pid_) != 'Z';
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    install_.ReapEnded();
  }

  // A proxy of the agent of its own, for what the library side cannot ask.
  std::shared_ptr<QVCLIAGENT::QVTessarinPrx> Raw() {
    if (!ice_) {
      Ice::InitializationData init;
      init.properties = Ice::createProperties();
      init.properties->setProperty("Ice.RetryIntervals", "-1");
      ice_ = Ice::initialize(init);
    }
    return Ice::uncheckedCast<QVCLIAGENT::QVTessarinPrx>(
        ice_->stringToProxy("qvAgent:tcp -h 127.0.0.1 -p " + std::to_string(port_) + " -t 20000"));
  }

  bool SignIn(const std::string& password = "demo-password") {
    bool signed_in = false;
    const WyvrelStatus s = backend_->HandleAll("demo", password, &signed_in);
    EXPECT_TRUE(s.ok()) << s.text;
    return signed_in;
  }

  std::vector<Lib> Libs(int32_t source, int32_t target) {
    std::string json;
    const WyvrelStatus s = backend_->GetLibList(source, target, &json);
    EXPECT_TRUE(s.ok()) << s.text;
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    std::vector<Lib> libs;
    if (!doc.IsArray()) return libs;
    for (const auto& v : doc.GetArray())
      libs.push_back({v["id"].GetString(), v["name"].GetString(), v["isTerm"].GetBool()});
    return libs;
  }

  std::string IdOf(const std::string& name) {
    for (const Lib& lib : Libs(2, 1))
      if (lib.name == name) return lib.id;
    ADD_FAILURE() << name << " is not listed";
    return std::string();
  }

  // Syncs a library and waits, at most 30 s, until its local copy is
  // complete.
  bool SyncAndWait(const std::string& id, bool is_term) {
    if (!backend_->SyncLib(id, is_term).ok()) return false;
    for (const auto start = Clock::now(); MsSince(start) < 30000;) {
      int32_t local = 0;
      bool complete = false;
      if (!backend_->GetLibLocalSyncInfo(id, is_term, &local, &complete).ok()) return false;
      if (complete) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  ts_testing::ShmScope scope_;
  ts_testing::TempDir keys_;
  TempInstall install_;
  ts_testing::FakePlatform fake_;
  Ice::CommunicatorPtr ice_;
  int port_ = 0;
  int starts_ = 0;
  pid_t pid_ = -1;
  std::unique_ptr<Backend> backend_;
};

}  // namespace wyvrel::agent_test
