// The final build from its start to its completion, with the corpus files
// it writes read back by readers of other makers.
#include "client/quillon/biz/fd_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "client/quillon/biz/tests/build_fixture.h"
#include "testing/peer_run.h"

namespace quillon {
namespace {

using Lines = std::vector<std::string>;
using quillon_test::Yaml;

// Runs final builds against the scripted library, whose answer a test sets in library_.fd before
// the build starts. AddProject comes before that, as the answer holds paths of the project's
// folder.
class FdBuildTest : public quillon_test::BuildFixture {
 protected:
  // The analysis of a final build of a.docx with the sentences given.
  std::string Analysis(const CVariant& project, const std::string& sentences,
                       const char* error = "false") {
    // `sentences` and `error` are pasted in as raw JSON, so they must be an array and true or
    // false. The final draft is given with its full path; completion stores just the name, a.docx,
    // in the project's fds.
    const std::string fds = Dir(project, "fds");
    return R"({"OrginDraftTransAnalyzeDataList":[{"FinalDraftFileName":")" + fds +
           R"(/a.docx","FileName":"/o/a.docx","Error":false}],)"
           R"("TotalOrginDraftTransAnalyzeData":{"Error":)" +
           error + R"(,"OrginTransSentences":)" + sentences + "}}";
  }

  // Takes a build through its steps in the order the client uses: Start, Executing, the posted
  // steps, Completion. Gives null when Start makes no build, so callers check the result before
  // they look at the effects.
  std::shared_ptr<TFdBuild> Run(const CVariant& project, const std::string& target_model = "") {
    std::string busy;
    std::shared_ptr<TFdBuild> build = TFdBuild::Start(project, target_model, busy, Env());
    EXPECT_EQ(busy, "");
    if (!build) return nullptr;
    // The capture covers execution and completion, so debug_ holds the messages about corpus
    // files. An exception from Completion would leave the capture open, which is why a test that
    // expects one has to run the steps itself.
    testing::internal::CaptureStderr();
    build->Executing(steps_.Poster());
    steps_.RunPosted();
    build->Completion(list_, Succeed(), ShowError());
    debug_ = testing::internal::GetCapturedStderr();
    return build;
  }

  std::string Tmx(const CVariant& project) { return Dir(project, "analyze") + "/Project.tmx"; }
  std::string JsonFile(const CVariant& project) {
    return Dir(project, "analyze") + "/Project.json";
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  static std::string Peer(const std::string& path) {
    std::string out;
    return ts_testing::RunPeer(PeerScript("TS_TMX_PEER"), {PeerScript("TS_TMX_DTD"), path}, &out)
               ? out
               : "peer failed: " + out;
  }

  std::string debug_;
};

TEST_F(FdBuildTest, ABuildWritesTheCorpusFilesAndCompletesTheProject) {
  const CVariant project = AddProject(
      "state: inTrans, orginLang: 2052, transLang: 1033, ods: [a.docx], tds: [a.docx, b.docx],"
      " zjtds: {b.docx: {state: 1}}, tdSpaceTransMode: spaceToEmpty");
  // Added after the project, so the project is first in the list and its move to the end can be
  // seen.
  list_.list()->push_back(Yaml("{id: p0, name: Other}"));
  // The fifth sentence has no partner: it is missing from the TMX file below but present in
  // Project.json, which takes the array as it is.
  library_.fd.analysis = Analysis(project, R"(["一","one","二","two","三"])");
  const auto build = Run(project, "OnlyTarget");
  ASSERT_NE(build, nullptr);

  // b.docx has a zjtds entry with state 1, so its path points to the folder of checked
  // translations, while a.docx stays in tds.
  EXPECT_EQ(library_.fd.args[1],
            "[\"" + Dir(project, "tds") + "/a.docx\",\"" + Dir(project, "zjtds") + "/b.docx\"]");
  EXPECT_EQ(shown_, (Lines{"succeed"}));
  EXPECT_EQ(Peer(Tmx(project)), "[\"一\", \"one\"]\n[\"二\", \"two\"]\n");
  EXPECT_EQ(ts_testing::ReadBytes(JsonFile(project)),
            "\xEF\xBB\xBF[\"一\",\"one\",\"二\",\"two\",\"三\"]\r\n");

  // One date in the whole file, the build's.
  const std::string tmx = ts_testing::ReadBytes(Tmx(project));
  std::vector<std::string> dates;
  const std::string attribute = "creationdate=\"";
  // Collects the text between the quotes of every creationdate, starting each search one past the
  // last hit.
  for (size_t at = tmx.find(attribute); at != std::string::npos; at = tmx.find(attribute, at + 1))
    dates.push_back(tmx.substr(at + attribute.size(),
                               tmx.find('"', at + attribute.size()) - at - attribute.size()));
  EXPECT_EQ(dates, Lines(3, "20170711T083205Z"));  // the header's and two tu

  EXPECT_EQ(VarAsText(VarItem(project, "state")), "complate");
  EXPECT_EQ(Dump(VarItem(project, "fds")), "- a.docx\n");
  ASSERT_EQ(list_.list()->size(), 2u);
  // The same map has to be moved, not an equal copy, so that whoever holds the project sees its
  // new state.
  EXPECT_TRUE(list_.list()->back().SameObject(project));
  // Equal only if the list is saved after the state, the final drafts and the new position have
  // been set.
  EXPECT_EQ(Saved(), Dump(list_));
}

// A project that is already complete is moved again, past p2, which was added after it. Without
// sentence pairs both corpus files are still written, the TMX file valid and without units.
TEST_F(FdBuildTest, ARebuildOfACompletedProjectMovesItToTheEndAgain) {
  const CVariant project =
      AddProject("state: complate, transLang: 2052, ods: [a.docx], tds: [a.docx]");
  list_.list()->push_back(Yaml("{id: p2, name: Later}"));
  library_.fd.analysis = Analysis(project, "[]");
  ASSERT_NE(Run(project), nullptr);
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "complate");
  EXPECT_TRUE(list_.list()->back().SameObject(project));
  EXPECT_EQ(VarAsText(VarItem(list_.list()->front(), "id")), "p2");
  EXPECT_EQ(Peer(Tmx(project)), "");
  EXPECT_EQ(ts_testing::ReadBytes(JsonFile(project)), "\xEF\xBB\xBF[]\r\n");
}

// The missing TMX file shows up in the debug text alone: the user gets "succeed" without an error,
// and the project is completed as usual.
TEST_F(FdBuildTest, ALanguageWithoutIsoCodeStillUpdatesTheJsonAndTheProject) {
  const CVariant project =
      AddProject("orginLang: 2052, transLang: -50, ods: [a.docx], tds: [a.docx]");
  library_.fd.analysis = Analysis(project, R"(["s","t"])");
  ASSERT_NE(Run(project), nullptr);
  EXPECT_NE(debug_.find("生成 TMX 失败: 生成 TMX 碰到无法转换为 ISO 的语种 2052 -> -50"),
            std::string::npos)
      << debug_;
  EXPECT_FALSE(Exists(Tmx(project)));
  EXPECT_EQ(ts_testing::ReadBytes(JsonFile(project)), "\xEF\xBB\xBF[\"s\",\"t\"]\r\n");
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "complate");
  EXPECT_EQ(shown_, (Lines{"succeed"}));
}

// A build can fail in two ways, by the Error flag in the analysis total or by the status of the
// library call. Either way the sentences in the analysis must not reach the corpus files, even
// though they are there.
TEST_F(FdBuildTest, AFailedBuildWritesNoCorpusAndChangesNothing) {
  struct Case {
    const char* name;
    const char* error;  // the total's Error
    WyvrelStatus status;
    std::string shown;
  };
  const Case cases[] = {
      {"analysis error", "true", {}, "error 还原译稿发生错误！"},
      {"Build fails",
       "false",
       {wyvrel::kInternal, "cannot read"},
       "error 有错误发生！\r\ncannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the shown lines and the list start afresh; otherwise the
    // second case would also see the first one's.
    shown_.clear();
    list_ = CVariant::NewList();
    const CVariant project = AddProject("state: inTrans, ods: [a.docx], tds: [a.docx]");
    MakeFolders(Dir(project, "analyze"));
    // Bytes that no build would produce, so that any rewrite of the files shows.
    ts_testing::WriteBytes(Tmx(project), "last good");
    ts_testing::WriteBytes(JsonFile(project), "last good");
    const std::string before = Dump(project);
    library_.fd.analysis = Analysis(project, R"(["new","neu"])", c.error);
    library_.fd.status = c.status;
    ASSERT_NE(Run(project), nullptr);
    // The success callback runs first even for a failed build, and the error text follows it. A
    // failed library call adds its own message on a second line.
    EXPECT_EQ(shown_, (Lines{"succeed", c.shown}));
    EXPECT_EQ(Dump(project), before);
    EXPECT_EQ(ts_testing::ReadBytes(Tmx(project)), "last good");
    EXPECT_EQ(ts_testing::ReadBytes(JsonFile(project)), "last good");
  }
}

TEST_F(FdBuildTest, TheOverlayStaysAtLeastThreeSeconds) {
  struct Case {
    int build_ms;
    WyvrelStatus status;
    std::vector<int> sleeps;
  };
  // What is left of 3000 ms is slept: 1000 leaves 2000, and 2999 leaves 1. From 3000 on there is
  // no sleep call at all, not one of 0. A failed build waits just as long as a good one.
  const Case cases[] = {
      {1000, {}, {2000}}, {1000, {wyvrel::kInternal, "failed"}, {2000}},
      {2999, {}, {1}},    {3000, {}, {}},
      {4000, {}, {}},
  };
  for (const Case& c : cases) {
    clock_.sleeps.clear();
    list_ = CVariant::NewList();
    const CVariant project = AddProject("ods: [a.docx], tds: [a.docx]");
    library_.fd.analysis = Analysis(project, "[]");
    library_.fd.status = c.status;
    // The build's duration comes from moving the stepped clock forward while the library call
    // runs. The lambda refers to `c`, so it has to run within this pass of the loop; the next pass
    // replaces it.
    library_.fd.during = [&] { clock_.now += static_cast<uint64_t>(c.build_ms); };
    ASSERT_NE(Run(project), nullptr);
    EXPECT_EQ(clock_.sleeps, c.sleeps) << c.build_ms;
  }
}

TEST_F(FdBuildTest, TheUsageEventCountsFromTheReportsTotalRow) {
  // The -1 counts of b.docx are left out of the total and not added: AllWord is 1000, not 999.
  // AllSent is the total less the repeats, 1000 - 125 = 875, and DocNum counts both source drafts.
  const CVariant project = AddProject(
      "ods: [a.docx, b.docx], tds: [a.docx], tdSpaceTransMode: minusToEmpty,"
      " oda: [{filename: a.docx, allSentenceWordNumber: 1000, repeatSentenceWordNumber: 125},"
      " {filename: b.docx, allSentenceWordNumber: -1, repeatSentenceWordNumber: -1}]");
  std::string busy;
  const auto build = TFdBuild::Start(project, "SourceAndTarget", busy, Env());
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->RepCountText(), " 125 ");
  // Start alone sends the event, and it goes out on a background thread, so the requests can be
  // read only after this wait.
  ASSERT_TRUE(ts_client::WaitForBackgroundThreads(std::chrono::seconds(30)));
  const auto posts = UsagePosts();
  ASSERT_EQ(posts.size(), 1u);
  const std::map<std::string, std::string> expected = {{"Opt", "Make_Tar"},
                                                       {"xm", "Alpha"},
                                                       {"DocNum", "2"},
                                                       {"AllWord", "1000"},
                                                       {"RepeatWord", "125"},
                                                       {"AllSent", "875"},
                                                       {"TargetModel", "SourceAndTarget"},
                                                       {"TargetForEmpty", "minusToEmpty"}};
  // Fields beyond the expected ones are not looked at; a missing one makes at() throw, which fails
  // the test.
  for (const auto& [name, value] : expected) EXPECT_EQ(posts[0].at(name), value) << name;
}

TEST_F(FdBuildTest, AnEntryWithoutItsFinalDraftLeavesTheProjectAlone) {
  const CVariant project = AddProject("state: inTrans, ods: [a.docx], tds: [a.docx]");
  // Built by hand because Analysis always fills in FinalDraftFileName, the member that is left out
  // here.
  library_.fd.analysis =
      R"({"OrginDraftTransAnalyzeDataList":[{"FileName":"/o/a.docx","Error":false}],)"
      R"("TotalOrginDraftTransAnalyzeData":{"Error":false,"OrginTransSentences":[]}})";
  const std::string before = Dump(project);
  std::string busy;
  const auto build = TFdBuild::Start(project, "", busy, Env());
  ASSERT_NE(build, nullptr);
  build->Executing(steps_.Poster());
  // The exception comes after the success callback but before the project is changed, so its state
  // and lists stay as they were.
  EXPECT_THROW(build->Completion(list_, Succeed(), ShowError()), std::runtime_error);
  EXPECT_EQ(shown_, (Lines{"succeed"}));
  EXPECT_EQ(Dump(project), before);
}

// Traced: [a, b, c] becomes b, c, a after the first move. The copy of b is another map, so it is
// found by its id; the old entry goes and the copy takes the end, which gives c, a, b.
TEST(MoveProjectToEndTest, FoundAsTheSameMapElseByItsId) {
  const CVariant list = quillon_test::Yaml("[{id: a}, {id: b}, {id: c}]");
  const CVariant a = (*list.list())[0];
  EXPECT_TRUE(MoveProjectToEnd(list, a));
  const CVariant copy_of_b = quillon_test::Yaml("{id: b, name: B}");
  EXPECT_TRUE(MoveProjectToEnd(list, copy_of_b));
  std::string ids;
  for (const CVariant& p : *list.list()) ids += VarAsText(VarItem(p, "id"));
  EXPECT_EQ(ids, "cab");
  EXPECT_TRUE(list.list()->back().SameObject(copy_of_b));
  // False means that the project was not in the list, not that nothing happened: it is still added
  // at the end, which makes four entries.
  EXPECT_FALSE(MoveProjectToEnd(list, quillon_test::Yaml("{id: new}")));
  EXPECT_EQ(list.list()->size(), 4u);
}

}  // namespace
}  // namespace quillon
