// A servant for tests, as the agent makes it: a fresh work directory with
// its conf folder, the heartbeat and the protection key kept apart from
// every other process, and the platform's addresses on a fake platform on
// loopback (user centre and API at ApiBase(), the translator at the path
// kTranslatorPath). Pauses between sign-in attempts are only counted.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/connection_pool.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"
#include "testing/fake_platform.h"
#include "testing/loopback_port.h"
#include "testing/shm_scope.h"
#include "testing/temp_dir.h"
#include "testing/token_test_support.h"

namespace servant_test {

using QVCLI_AGENT::QVTessarinI;
using ts_testing::ScriptedReply;

constexpr char kTranslatorPath[] = "/v2transapi";

inline int ClosedPort() { return ts_testing::ClosedLoopbackPort(); }

// A sign-in reply of the user centre for `user` with `token`.
inline std::string LoginReply(const std::string& user, const std::string& token,
                              const std::string& nickname = "Nick") {
  return R"({"result":true,"errno":0,"msg":"ok","data":{"zelkid":")" + user +
         R"(","nickname":")" + nickname + R"(","token":")" + token + R"("}})";
}

inline std::string BaseInfoReply(const std::string& nickname) {
  return R"({"result":true,"errno":0,"msg":"ok","data":[{"nickname":")" + nickname + R"("}]})";
}

class ServantTest : public ::testing::Test {
 protected:
  ServantTest() {
    SetWorkPath(work_.path());
    ::mkdir(work_.Sub("conf").c_str(), 0700);
    settings_.qv_url = fake_.ApiBase();
    settings_.sync_url = fake_.Url() + "/cloud/";
    settings_.machine_tr_url = fake_.Url() + kTranslatorPath;
    settings_.remote_match_url = fake_.Url() + "/procer/matchtext";
    settings_.common_request_timeout = 2;
    // Every line reaches the log captures, whatever an earlier Init set.
    settings_.log_level = 0;
    SetLogLevel(0);
    // The lists the synchronisers would fetch answer "refused" at once.
    fake_.SetFallback(ScriptedReply::Json(R"({"result":false,"errno":1,"msg":"no"})"));
    CModelSysSetting::Instance()->SetCommonReqTimeout(2);
  }

  ~ServantTest() override {
    servant_.reset();
    CConnectionPool::CloseAllConn();
    SetWorkPath("");
  }

  // The servant, made on first use from settings_.
  QVTessarinI& servant() {
    if (!servant_) MakeServant();
    return *servant_;
  }
  void MakeServant() {
    servant_ = std::make_shared<QVTessarinI>(settings_);
    servant_->SetSleeper([this](std::chrono::milliseconds) { ++pauses_; });
  }
  // Destroys the servant, as the end of a process does.
  void DropServant() {
    servant_.reset();
    CConnectionPool::CloseAllConn();
  }

  // Signs `user` in through Login against the fake user centre.
  int SignIn(const std::string& user, const std::string& token = "tok-1") {
    fake_.SetReply("UserCenter", "login", ScriptedReply::Json(LoginReply(user, token)));
    std::string id, text;
    return servant().Login("name", "pw", id, text, current_);
  }

  ts_testing::TempDir work_;
  ts_testing::ShmScope shm_;
  ScopedKeyFolder keys_;
  ts_testing::FakePlatform fake_;
  tessarin::ServantSettings settings_;
  std::shared_ptr<QVTessarinI> servant_;
  Ice::Current current_;
  int pauses_ = 0;
};

}  // namespace servant_test
