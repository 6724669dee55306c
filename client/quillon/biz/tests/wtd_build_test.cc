// The to-translate build from its start to its completion, on a scripted
// library, real project folders and the fake usage service.
#include "client/quillon/biz/wtd_build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "client/quillon/biz/tests/build_fixture.h"
#include "testing/forked_child.h"
#include "testing/peer_run.h"

namespace quillon {
namespace {

using Lines = std::vector<std::string>;
using quillon_test::Yaml;

class WtdBuildTest : public quillon_test::BuildFixture {
 protected:
  // The analysis of a build of a.docx and b.txt that made two drafts.
  std::string GoodAnalysis(const CVariant& project) {
    const std::string ods = Dir(project, "ods"), wtds = Dir(project, "wtds");
    return R"({"OrginDraftAnalyzeDataList":[)"
           R"({"FileName":")" +
           ods +
           R"(/a.docx","Error":false,"AllSentenceWordNumber":1000,)"
           R"("WaitTransSentenceWordNumber":875,"TermNumber":3,"CorpusNumber":4},)"
           R"({"FileName":")" +
           ods +
           R"(/b.txt","Error":false,"AllSentenceWordNumber":100,)"
           R"("WaitTransSentenceWordNumber":120,"TermNumber":-1,"CorpusNumber":-1}],)"
           R"("TransSentenceAnalyzeData":{"Error":false,"WaitTransDraftFileNames":[")" +
           wtds + R"(/a.docx",")" + wtds +
           R"(/b.docx"],"AccAllSentenceWordNumber":1100,)"
           R"("AccWaitTransSentenceWordNumber":995,"SentenceNumber":40,"AccTeamNumber":3,)"
           R"("AccCorpusNumber":4}})";
  }

  // Start, Executing and Completion, as the window runs them.
  std::shared_ptr<TWtdBuild> Build(const CVariant& project) {
    std::string busy;
    std::shared_ptr<TWtdBuild> build = TWtdBuild::Start(project, busy, Env());
    EXPECT_EQ(busy, "");
    if (!build) return nullptr;
    testing::internal::CaptureStderr();
    build->Executing(steps_.Poster());
    steps_.RunPosted();
    build->Completion(list_, Succeed(), ShowError());
    debug_ = testing::internal::GetCapturedStderr();
    return build;
  }

  std::string debug_;
};

TEST_F(WtdBuildTest, ABuildStoresItsResultsAndWritesTheReport) {
  const CVariant project = AddProject(
      "state: noStart, orginLang: 2052, transLang: 1033, ods: [a.docx, b.txt, ../x.docx],"
      " termLibsSelected: true, corpusLibsSelected: false");
  library_.wtd.analysis = GoodAnalysis(project);
  const auto build = Build(project);
  ASSERT_NE(build, nullptr);

  // The library got the files, the options and the word counter for the build only.
  const std::string ods = Dir(project, "ods");
  EXPECT_EQ(library_.wtd.args,
            (Lines{"[\"" + ods + "/a.docx\",\"" + ods + "/b.txt\"]", build->JsonOption()}));
  EXPECT_EQ(build->JsonOption().rfind(R"({"od_lang":2052,"wtd_lang":1033,)", 0), 0u);
  EXPECT_EQ(library_.Calls().front(), "SetCalcTextWordNumber set");
  EXPECT_EQ(library_.Calls().back(), "SetCalcTextWordNumber none");

  EXPECT_EQ(shown_, (Lines{"succeed"}));
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "inTrans");
  EXPECT_EQ(Dump(VarItem(project, "wtds")), "- a.docx\n- b.docx\n");
  EXPECT_EQ(Saved(), Dump(list_));
  EXPECT_NE(Saved().find("repeatSentenceWordNumber: 0"), std::string::npos) << Saved();

  std::string rows;
  ASSERT_TRUE(ts_testing::RunPeer(PeerScript("TS_REPORT_PEER"),
                                  {Dir(project, "wtds") + "/报告.xls"}, &rows))
      << rows;
  EXPECT_EQ(rows,
            "稿件名称|总字数|重复字数|重复率|术语条数|语料条数\n"
            "a.docx|1000|125|12.50 %|3|4\n"
            "b.txt|100|0|0.00 %|-|-\n"
            "合计：|1100|125|11.36 %|3|4\n");
  EXPECT_TRUE(build->ReportResult().ok());

  const auto posts = UsagePosts();
  ASSERT_EQ(posts.size(), 1u);
  const std::map<std::string, std::string> expected = {
      {"Opt", "Make_TransDoc"}, {"xm", "Alpha"},   {"DocNum", "3"},       {"AllWord", "1100"},
      {"RepeatWord", "105"},    {"AllSent", "40"}, {"IsCheckTerm", "-1"}, {"IsCheckCorpus", "0"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(posts[0].at(name), value) << name;
}

TEST_F(WtdBuildTest, AFailedBuildChangesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    std::string analysis;
    WyvrelStatus status, builder_status;
    std::string error;
  };
  const Case cases[] = {
      {"no error flag",
       R"({"TransSentenceAnalyzeData":{"WaitTransDraftFileNames":[]}})",
       {},
       {},
       "error 生成待译稿发生错误！"},
      {"no JSON object", "[1,2]", {}, {}, "error 有错误发生！"},
      {"a draft failed",
       R"({"TransSentenceAnalyzeData":{"Error":false,"WaitTransDraftFileNames":[]},)"
       R"("OrginDraftAnalyzeDataList":[{"FileName":"/o/bad.docx","Error":true}]})",
       {},
       {},
       "error 以下文件提取时发生错误，请移除它们再提取！\r\n  bad.docx"},
      {"Build fails",
       "{}",
       {wyvrel::kInternal, "disk full"},
       {},
       "error 有错误发生！\r\ndisk full"},
      {"no builder",
       "{}",
       {},
       {wyvrel::kInternal, "no builder"},
       "error 有错误发生！\r\nno builder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    list_ = CVariant::NewList();
    library_.wtd.analysis = c.analysis;
    library_.wtd.status = c.status;
    library_.get_builder_status = c.builder_status;
    const CVariant project = AddProject("state: noStart, ods: [a.docx], wtds: [old.docx]");
    const std::string before = Dump(project);
    fake_.ClearRequests();
    const auto build = Build(project);
    ASSERT_NE(build, nullptr);
    EXPECT_FALSE(build->HasAnalysis());
    EXPECT_EQ(shown_, (Lines{"succeed", c.error}));
    EXPECT_EQ(Dump(project), before);
    EXPECT_EQ(Saved(), "[]\n");  // never saved
    EXPECT_TRUE(UsagePosts().empty());
    EXPECT_EQ(library_.Calls().back(), "SetCalcTextWordNumber none");
  }
}

TEST_F(WtdBuildTest, ALateLowerSentenceNumberChangesNothing) {
  const CVariant project = AddProject("ods: [a.docx]");
  library_.wtd.analysis = GoodAnalysis(project);
  library_.wtd.progress = {{10, 0, 0, 0}, {10, 0, 5, 5}, {10, 0, 7, 7}, {10, 0, 6, 6}};
  std::string busy;
  const auto build = TWtdBuild::Start(project, busy, Env());
  ASSERT_NE(build, nullptr);
  build->Executing(steps_.Poster());
  EXPECT_EQ(steps_.RunPosted(),
            (Lines{"text 正在准备语料...", "process 0/100", "text 正在生成待译稿...",
                   "process 0/100", "process 0/10", "process 5/10", "sub 正在为第 5 句查找语料；",
                   "process 7/10", "sub 正在为第 7 句查找语料；"}));
}

TEST_F(WtdBuildTest, ARebuildReplacesTheDraftsAndTheRows) {
  const CVariant project = AddProject(
      "state: inTrans, ods: [a.docx, b.txt], wtds: [gone.docx, a.docx],"
      " oda: [{filename: gone.docx, allSentenceWordNumber: 9}]");
  library_.wtd.analysis = GoodAnalysis(project);
  ASSERT_NE(Build(project), nullptr);
  EXPECT_EQ(Dump(VarItem(project, "wtds")), "- a.docx\n- b.docx\n");
  const CVariant rows = VarItem(project, "oda");
  ASSERT_EQ(rows.list()->size(), 2u);
  EXPECT_EQ(VarAsText(VarItem((*rows.list())[0], "filename")), "a.docx");
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "inTrans");
}

TEST_F(WtdBuildTest, NoBuildOfACompletedProjectOrOfDraftsHeldOpen) {
  std::string busy = "old";
  EXPECT_EQ(TWtdBuild::Start(AddProject("state: complate, ods: [a.docx]"), busy, Env()), nullptr);
  EXPECT_EQ(busy, "");
  EXPECT_EQ(TWtdBuild::Start(Yaml("{name: ../up, ods: [a.docx]}"), busy, Env()), nullptr);
  EXPECT_EQ(busy, "");

  const CVariant project = AddProject("state: inTrans, ods: [a.docx]");
  const std::string held = Dir(project, "ods") + "/a.docx";
  ts_testing::ForkedChild child;
  ASSERT_TRUE(child.Start([&] { return ::open(held.c_str(), O_RDONLY) >= 0 ? 0 : 1; }));
  ASSERT_EQ(child.result(), 0);
  EXPECT_EQ(TWtdBuild::Start(project, busy, Env()), nullptr);
  EXPECT_EQ(busy, "以下文件被占用，请关闭！\r\n\r\na.docx");
  EXPECT_TRUE(library_.Calls().empty());
}

TEST_F(WtdBuildTest, AReportThatCannotBeWrittenIsToldAndTheResultsStay) {
  const CVariant project = AddProject("ods: [a.docx]");
  library_.wtd.analysis = GoodAnalysis(project);
  // A folder where the workbook would go.
  MakeFolders(Dir(project, "wtds") + "/报告.xls");
  const auto build = Build(project);
  ASSERT_NE(build, nullptr);
  EXPECT_FALSE(build->ReportResult().ok());
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0], "succeed");
  EXPECT_EQ(shown_[1], "error 报告保存失败：" + build->ReportResult().reason);
  EXPECT_FALSE(build->ReportResult().reason.empty());
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "inTrans");
  EXPECT_EQ(Saved(), Dump(list_));
}

TEST_F(WtdBuildTest, AFailureWhileStoringStillEndsTheBuild) {
  const CVariant project = AddProject("ods: [a.docx]");
  library_.wtd.analysis = GoodAnalysis(project);
  // The data folder cannot be made: the list cannot be saved.
  ts_testing::WriteBytes(dir_.Sub("data"), "a file");
  std::string busy;
  const auto build = TWtdBuild::Start(project, busy, Env());
  ASSERT_NE(build, nullptr);
  build->Executing(steps_.Poster());
  EXPECT_THROW(build->Completion(list_, Succeed(), ShowError()), std::exception);
  EXPECT_EQ(shown_, (Lines{"succeed"}));
}

}  // namespace
}  // namespace quillon
