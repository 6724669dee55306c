// The main window's one call into the upgrade library, judged by what the
// real Vantrel asks of the fake platform: only a version that does not end
// in ".debug" (in lower case) makes it ask, and a newer published version
// starts the updater and closes the window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "testing/file_bytes.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using quillon_test::Pump;
using ts_testing::ScriptedReply;

class UpgradeCallTest : public testing::Test {
 protected:
  // Config.yaml with `config`, and Morbith.cfg pointing at the fake's
  // published version under `path`.
  void Install(const std::string& config, const std::string& path) {
    env_.WriteConfig(config);
    ts_testing::WriteBytes(env_.ProgramDir() + "/Morbith.cfg",
                           "[Upgrade]\r\nCheckUrl=" + env_.fake().Url() + path +
                               "\r\nSavePath=" + env_.ProgramDir() +
                               "/setup\r\nTitle=Quillon 升级\r\n");
  }

  // The window, shown before its queued upgrade call runs as the program
  // shows it, once that call has run.
  std::unique_ptr<TFrmMain> OpenAndWait() {
    env_.Load();
    TFrmMainForms none;
    auto frm = std::make_unique<TFrmMain>(none);
    frm->show();
    bool after = false;
    QMetaObject::invokeMethod(qApp, [&] { after = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(Pump([&] { return after; }));
    return frm;
  }

  size_t Asked(const std::string& path) {
    size_t n = 0;
    for (const auto& request : env_.fake().Requests()) n += request.path == path;
    return n;
  }

  quillon_test::WindowEnvironment env_;
};

TEST_F(UpgradeCallTest, OnlyAVersionWithoutTheLowerCaseDebugEndingAsks) {
  struct Case {
    const char* config;
    bool asks;
  };
  const Case cases[] = {
      {"setup: {version: 1.0.0}\n", true},
      {"setup: {version: 1.0.debug}\n", false},
      {"setup: {version: 1.0.DEBUG}\n", true},
      {"setup: {version: 1.0.debugger}\n", true},
      {"setup: {version: ''}\n", false},
      {"app: {noTriggerSync: true}\n", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = "/published/" + std::to_string(++n);
    env_.fake().SetPathReply(path, ScriptedReply::Json(R"({"Version":"0.0.1","Url":"http://x/s"})"));
    Install(c.config, path);
    auto frm = OpenAndWait();
    EXPECT_EQ(Asked(path), c.asks ? 1u : 0u) << c.config;
  }
}

TEST_F(UpgradeCallTest, ANewerVersionStartsTheUpdaterAndClosesTheWindow) {
  const std::string updater = env_.ProgramDir() + "/Morbith";
  ts_testing::WriteBytes(updater,
                         "#!/bin/sh\nd=$(dirname \"$0\")\n"
                         "printf '%s' \"$#:$1\" > \"$d/argument.tmp\" && "
                         "mv \"$d/argument.tmp\" \"$d/argument.txt\"\n");
  ::chmod(updater.c_str(), 0755);
  env_.fake().SetPathReply("/published/new", ScriptedReply::Json(
      R"({"Version":"2.0.0","Url":"http://127.0.0.1:1/Quillon-2.0.0.run"})"));
  Install("setup: {version: 1.9.9}\napp: {noTriggerSync: true}\n", "/published/new");
  auto frm = OpenAndWait();
  EXPECT_TRUE(Pump([&] { return !frm->isVisible(); }));
  const std::string argument = env_.ProgramDir() + "/argument.txt";
  EXPECT_TRUE(Pump([&] { return std::filesystem::exists(argument); }));
  EXPECT_EQ(ts_testing::ReadBytes(argument), "1:Quillon 升级");
  EXPECT_NE(ts_testing::ReadBytes(env_.ProgramDir() + "/Morbith.json").find("2.0.0"),
            std::string::npos);
}

}  // namespace
}  // namespace quillon
