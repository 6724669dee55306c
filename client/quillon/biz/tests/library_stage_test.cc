// The library stage of a to-translate build on a scripted library and a
// clock that moves only when the stage sleeps.
#include "client/quillon/biz/library_stage.h"

#include <gtest/gtest.h>

#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/recording_view.h"
#include "client/quillon/biz/tests/scripted_builders.h"
#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/bridge/wyvrel_lib.h"

namespace quillon {
namespace {

using quillon_test::Yaml;
using Lines = std::vector<std::string>;

class LibraryStageTest : public testing::Test {
 protected:
  LibraryStageTest() : lib_(&library_) { projects_.SetLib(&lib_); }

  const Lines& Run(const char* project) {
    testing::internal::CaptureStderr();  // the state calls' debug texts
    RunLibraryStage(projects_, Yaml(project), clock_.Clock(), steps_.Poster());
    testing::internal::GetCapturedStderr();
    return steps_.RunPosted();
  }

  // What the library was asked, the state calls left out.
  Lines Syncs() const {
    Lines syncs;
    for (const std::string& call : library_.Calls())
      if (call.rfind("SyncLib", 0) == 0) syncs.push_back(call);
    return syncs;
  }

  quillon_test::BuildingLibrary library_;
  TWyvrelLib lib_;
  TProjectManager projects_;
  quillon_test::SteppedClock clock_;
  quillon_test::PostedSteps steps_;
};

const char kBoth[] =
    "{termLibs: T1, corpusLibs: C1, termLibsSelected: true, corpusLibsSelected: true}";

TEST_F(LibraryStageTest, CompleteLibrariesGetNoSyncAndNoPoll) {
  library_.states = {{"T1", {10, 10, true}}, {"C1", {5, 5, true}}};
  EXPECT_EQ(Run(kBoth), (Lines{"text 正在准备语料...", "process 0/100"}));
  EXPECT_TRUE(Syncs().empty());
  EXPECT_EQ(library_.local_polls, 0);
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(LibraryStageTest, LibrariesBehindAreSyncedAndPolledUntilComplete) {
  struct Case {
    const char* name;
    quillon_test::ScriptedLibrary::State term;  // the first answer of the term library
    int polls;                                  // the poll that finds both complete
    Lines shown;
  };
  const Case cases[] = {
      // Complete but behind the platform: synchronised all the same.
      {"behind", {10, 30, true}, 1, {"text 正在准备语料...", "process 0/100"}},
      {"incomplete",
       {10, 30, false},
       3,
       {"text 正在准备语料...", "process 0/100", "process 11/35", "sub 已用时 0 秒；",
        "process 12/35", "sub 已用时 0 秒；"}},
  };
  for (const Case& c : cases) {
    quillon_test::BuildingLibrary library;
    TWyvrelLib lib(&library);
    projects_.SetLib(&lib);
    library.states = {{"T1", c.term}, {"C1", {0, 5, true}}};
    // The term library is asked first in each poll: one entry further each
    // time, complete at poll `polls`.
    library.on_local_poll = [&](int call) {
      if (call % 2 == 0) return;
      const int poll = (call + 1) / 2;
      library.states["T1"] = {c.term.local + poll, c.term.server, poll >= c.polls};
    };
    quillon_test::PostedSteps steps;
    testing::internal::CaptureStderr();
    RunLibraryStage(projects_, Yaml(kBoth), clock_.Clock(), steps.Poster());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(steps.RunPosted(), c.shown) << c.name;
    EXPECT_EQ(library.local_polls, c.polls * 2) << c.name;  // two libraries a poll
    EXPECT_EQ(library.Calls()[2], "SyncLib T1 term") << c.name;
    EXPECT_EQ(library.Calls()[3], "SyncLib C1 corpus") << c.name;
  }
}

TEST_F(LibraryStageTest, GivesUpAfterThreeHundredWholeSeconds) {
  library_.states = {{"T1", {0, 0, false}}};
  const uint64_t start = clock_.now;
  const Lines& shown = Run("{termLibs: T1, termLibsSelected: true}");
  // Polls at 0, 0.5, ... 301.0 s have passed at the check that ends it:
  // 602 polls, each followed by a sleep of 500 ms.
  EXPECT_EQ(library_.local_polls, 602);
  ASSERT_EQ(clock_.sleeps.size(), 602u);
  for (int ms : clock_.sleeps) ASSERT_EQ(ms, kLibraryPollMs);
  EXPECT_EQ(clock_.now - start, 301000u);
  EXPECT_EQ(Syncs(), (Lines{"SyncLib T1 term"}));
  // The platform counts nothing: the progress runs out of local + 100.
  EXPECT_EQ(shown[2], "process 0/100");
  EXPECT_EQ(shown.back(), "sub 已用时 300 秒；");
}

}  // namespace
}  // namespace quillon
