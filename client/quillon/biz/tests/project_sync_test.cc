// A project's cloud libraries through a scripted document library.
#include <gtest/gtest.h>

#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/scripted_library.h"
#include "client/quillon/bridge/wyvrel_lib.h"

namespace quillon {
namespace {

using quillon_test::ScriptedLibrary;
using Calls = std::vector<std::string>;

using quillon_test::Yaml;

class ProjectSyncTest : public testing::Test {
 protected:
  ProjectSyncTest() : lib_(&library_) { manager_.SetLib(&lib_); }

  struct Outcome {
    bool complete = false;
    int32_t local = -9, server = -9;
    Calls calls;
    std::string log;
  };

  Outcome Info(const CVariant& project) {
    Outcome o;
    testing::internal::CaptureStderr();
    manager_.GetSyncProjectTarmekLibInfo(project, o.complete, o.local, o.server);
    o.log = testing::internal::GetCapturedStderr();
    o.calls = library_.Calls();
    return o;
  }

  ScriptedLibrary library_;
  TWyvrelLib lib_;
  TProjectManager manager_;
};

const char kBoth[] =
    "{termLibs: 'T1,T2', corpusLibs: 'C1', termLibsSelected: true, corpusLibsSelected: true}";

TEST_F(ProjectSyncTest, OnlyTheSelectedKindsAreAskedFor) {
  struct Case {
    const char* project;
    Calls calls;
  };
  const Case cases[] = {
      {kBoth, {"SyncLib T1 term", "SyncLib T2 term", "SyncLib C1 corpus"}},
      {"{termLibs: 'T1,T2', corpusLibs: C1, termLibsSelected: false, corpusLibsSelected: true}",
       {"SyncLib C1 corpus"}},
      {"{termLibs: ' T1, ,T2,', corpusLibs: C1, termLibsSelected: true}",
       {"SyncLib T1 term", "SyncLib T2 term"}},
      {"{termLibs: T1, corpusLibs: C1}", {}},
      {"{termLibsSelected: true, corpusLibsSelected: true}", {}},
  };
  for (const Case& c : cases) {
    ScriptedLibrary library;
    TWyvrelLib lib(&library);
    manager_.SetLib(&lib);
    testing::internal::CaptureStderr();
    manager_.SyncProjectTarmekLib(Yaml(c.project));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(library.Calls(), c.calls) << c.project;
    EXPECT_NE(log.find("同步Tarmek库开始：("), std::string::npos) << log;
    EXPECT_NE(log.find("同步Tarmek库结束：("), std::string::npos) << log;
  }
}

TEST_F(ProjectSyncTest, StateSumsTheCountsAndAnyIncompleteLibrary) {
  library_.states = {{"T1", {10, 20, true}}, {"T2", {5, 5, false}}, {"C1", {100, 300, true}}};
  Outcome o = Info(Yaml(kBoth));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.local, 115);
  EXPECT_EQ(o.server, 325);
  EXPECT_EQ(o.calls, (Calls{"GetLibSyncInfo T1 term", "GetLibSyncInfo T2 term",
                            "GetLibSyncInfo C1 corpus"}));
  EXPECT_NE(o.log.find("获取Tarmek库同步信息开始：("), std::string::npos) << o.log;
  EXPECT_NE(o.log.find("获取Tarmek库同步信息结束：("), std::string::npos) << o.log;

  bool complete = false;
  int32_t local = -1;
  testing::internal::CaptureStderr();
  manager_.GetSyncProjectTarmekLibLocalInfo(Yaml(kBoth), complete, local);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(complete);
  EXPECT_EQ(local, 115);
  EXPECT_NE(log.find("获取Tarmek库同步本地信息开始：("), std::string::npos) << log;
  EXPECT_NE(log.find("获取Tarmek库同步信息结束：("), std::string::npos) << log;
}

TEST_F(ProjectSyncTest, NoLibrariesAreCompleteWithNothing) {
  Outcome o = Info(Yaml("{termLibs: '', corpusLibs: '', termLibsSelected: true}"));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.local, 0);
  EXPECT_EQ(o.server, 0);
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(ProjectSyncTest, ALibraryThatFailsStopsTheWalkWithWhatWasSummed) {
  library_.states = {{"T1", {10, 20, false}}, {"C1", {100, 300, true}}};
  library_.fail_on = {"T2"};
  Outcome o = Info(Yaml(kBoth));
  EXPECT_TRUE(o.complete);  // the build goes on rather than wait
  EXPECT_EQ(o.local, 10);
  EXPECT_EQ(o.server, 20);
  EXPECT_EQ(o.calls, (Calls{"GetLibSyncInfo T1 term", "GetLibSyncInfo T2 term"}));
  EXPECT_NE(o.log.find("获取Tarmek同步状态 发生错误：library T2 failed"), std::string::npos)
      << o.log;

  bool complete = false;
  int32_t local = -1;
  testing::internal::CaptureStderr();
  manager_.GetSyncProjectTarmekLibLocalInfo(Yaml(kBoth), complete, local);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("获取Tarmek同步状态 发生错误："),
            std::string::npos);
  EXPECT_TRUE(complete);
  EXPECT_EQ(local, 10);

  ScriptedLibrary library;
  library.fail_on = {"T1"};
  TWyvrelLib lib(&library);
  manager_.SetLib(&lib);
  testing::internal::CaptureStderr();
  manager_.SyncProjectTarmekLib(Yaml(kBoth));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(library.Calls(), (Calls{"SyncLib T1 term"}));
  EXPECT_NE(log.find("同步Tarmek库 发生错误：library T1 failed"), std::string::npos) << log;
  EXPECT_NE(log.find("同步Tarmek库结束：("), std::string::npos) << log;
}

TEST_F(ProjectSyncTest, SumsBeyondThirtyTwoBitsAreHeldAtTheLimit) {
  library_.states = {{"T1", {2000000000, 2000000000, true}},
                     {"T2", {2000000000, 2000000000, true}}};
  Outcome o = Info(Yaml(kBoth));
  EXPECT_EQ(o.local, INT32_MAX);
  EXPECT_EQ(o.server, INT32_MAX);
}

}  // namespace
}  // namespace quillon
