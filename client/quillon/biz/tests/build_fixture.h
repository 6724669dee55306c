// What the build tests share: a data folder of their own, a project
// "Alpha" in a temporary folder with its list, the scripted library with
// builders, a stepped clock, and a usage sender on the test program's fake
// web site (quillon_test::WebSite).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/framework/cvariant_yaml.h"
#include "client/quillon/biz/build_env.h"
#include "client/quillon/biz/build_steps.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/recording_view.h"
#include "client/quillon/biz/tests/scripted_builders.h"
#include "client/quillon/biz/tests/web_site.h"
#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/wyvrel_lib.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon_test {

inline constexpr char kUsagePath[] = "/api/statistics/common/";
inline constexpr std::time_t kBuildTime = 1499761925;  // 2017-07-11 08:32:05 UTC

class BuildFixture : public testing::Test {
 protected:
  BuildFixture() : lib_(&library_), fake_(WebSite::Get().fake()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    had_xdg_ = xdg != nullptr;
    if (xdg) old_xdg_ = xdg;
    ::setenv("XDG_DATA_HOME", dir_.Sub("data").c_str(), 1);
    projects_.Init("Quillon");
    projects_.SetLib(&lib_);
    fake_.ClearRequests();
    fake_.SetPathReply(kUsagePath, ts_testing::ScriptedReply::Json(R"({"result":true})"));
    quillon::ILogOpertion sender = quillon::TLogOpertion::Create(
        {[] { return uint64_t{0}; }, [](int) {}}, [] { return std::string("m1"); });
    sender->SetZelkUrl(quillon::ClientEndpoints().usage);
    usage_ = std::make_unique<quillon::TLogManager>(sender, [] { return std::string("alice"); });
    usage_->Init("Quillon", "2.1");
    list_ = CVariant::NewList();
  }
  ~BuildFixture() override {
    ts_client::WaitForBackgroundThreads(std::chrono::seconds(30));
    if (had_xdg_) {
      ::setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  quillon::TBuildEnv Env() {
    quillon::TBuildEnv env;
    env.projects = &projects_;
    env.lib = &lib_;
    env.usage = usage_.get();
    env.clock = clock_.Clock();
    env.utc_now = [] { return kBuildTime; };
    return env;
  }

  // A project "Alpha" in the temporary folder, at the end of the list,
  // from the YAML members `members`; the listed drafts of `kinds` exist.
  CVariant AddProject(const std::string& members) {
    CVariant project =
        Yaml("{id: p1, name: Alpha, baseDir: '" + dir_.path() + "', " + members + "}");
    list_.list()->push_back(project);
    for (const char* kind : {"ods", "tds"}) {
      const std::string folder = projects_.GetProjectDir(project, kind);
      quillon::MakeFolders(folder);
      for (const std::string& name : projects_.GetProjectFiles(project, kind))
        if (quillon::IsPlainFileName(name)) ts_testing::WriteBytes(folder + "/" + name, "text\n");
    }
    return project;
  }

  std::string Dir(const CVariant& project, const char* kind) {
    return projects_.GetProjectDir(project, kind);
  }

  // YAML text of a value, without the byte-order mark the files have.
  static std::string Dump(const CVariant& v) {
    std::string text, error;
    EXPECT_TRUE(ts_client::DumpYaml(v, &text, &error)) << error;
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
  }

  // The script that the environment variable `name` names (the test's
  // CMake properties set it); "" with a failure when it is not set.
  static std::string PeerScript(const char* name) {
    const char* script = std::getenv(name);
    if (!script) ADD_FAILURE() << name << " is not set: run the test through ctest";
    return script ? script : "";
  }

  // The saved list, as the next start of the client reads it.
  std::string Saved() { return Dump(projects_.GetList()); }

  // The usage records posted so far, as their form fields.
  std::vector<std::map<std::string, std::string>> UsagePosts() {
    std::vector<std::map<std::string, std::string>> posts;
    for (const auto& r : fake_.Requests())
      if (r.path == kUsagePath) posts.push_back(r.fields);
    return posts;
  }

  // What the completion ran: "succeed" and "error <text>" lines.
  std::vector<std::string> shown_;
  std::function<void()> Succeed() {
    return [this] { shown_.push_back("succeed"); };
  }
  quillon::TShowErrorProc ShowError() {
    return [this](const std::string& text) { shown_.push_back("error " + text); };
  }

  ts_testing::TempDir dir_;
  BuildingLibrary library_;
  quillon::TWyvrelLib lib_;
  quillon::TProjectManager projects_;
  SteppedClock clock_;
  PostedSteps steps_;
  ts_testing::FakePlatform& fake_;
  std::unique_ptr<quillon::TLogManager> usage_;
  CVariant list_;

 private:
  bool had_xdg_ = false;
  std::string old_xdg_;
};

}  // namespace quillon_test
