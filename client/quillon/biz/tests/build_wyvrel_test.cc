// Both builds of one project through the real document library, as the
// client runs them: source drafts to to-translate drafts and "报告.xls",
// the drafts filled in by python-docx, then the final build with its
// Project.tmx and Project.json. Readers of other makers check what was
// written: xlrd the report, xmllint and translate-toolkit the TMX file.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/quillon/biz/fd_build.h"
#include "client/quillon/biz/tests/build_fixture.h"
#include "client/quillon/biz/wtd_build.h"
#include "client/quillon/bridge/core_manager.h"
#include "platform/paths.h"
#include "testing/peer_run.h"

namespace quillon {
namespace {

using Lines = std::vector<std::string>;
using quillon_test::Yaml;

class BuildWyvrelTest : public quillon_test::BuildFixture {
 protected:
  BuildWyvrelTest() {
    std::filesystem::create_directories(dir_.Sub("bin"));
    const char* library = std::getenv("WYVREL_LIBRARY");
    EXPECT_TRUE(library) << "WYVREL_LIBRARY is not set: run the test through ctest";
    if (library) std::filesystem::copy_file(library, dir_.Sub("bin/libwyvrel.so"));
    ts_platform::SetExecutablePathForTesting(dir_.Sub("bin/Quillon"));
    manager_ = std::make_unique<TCoreManager>(host_);
    projects_.SetLib(&manager_->Lib());
  }
  ~BuildWyvrelTest() override { ts_platform::SetExecutablePathForTesting(""); }

  TBuildEnv RealEnv() {
    TBuildEnv env = Env();
    env.lib = &manager_->Lib();
    return env;
  }

  template <typename Build>
  void Run(const std::shared_ptr<Build>& build) {
    ASSERT_NE(build, nullptr);
    build->Executing(steps_.Poster());
    steps_.RunPosted();
    build->Completion(list_, Succeed(), ShowError());
  }

  // What peer script `env` prints for `args`.
  static std::string Peer(const char* env, const std::vector<std::string>& args) {
    std::string out;
    return ts_testing::RunPeer(PeerScript(env), args, &out) ? out : "peer failed: " + out;
  }

  TGlimmetClr host_;
  std::unique_ptr<TCoreManager> manager_;
};

TEST_F(BuildWyvrelTest, SourceDraftsToCorpusFiles) {
  const CVariant project = AddProject("orginLang: 1033, transLang: 2052, ods: [a.txt]");
  const std::string ods = Dir(project, "ods");
  ASSERT_TRUE(ts_testing::WriteBytes(ods + "/a.txt",
                                     "The first sentence. The second one.\nThe first sentence.\n"));

  std::string busy;
  Run(TWtdBuild::Start(project, busy, RealEnv()));
  EXPECT_EQ(shown_, (Lines{"succeed"}));
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "inTrans");
  EXPECT_EQ(Dump(VarItem(project, "wtds")), "- a.docx\n");
  const std::string wtds = Dir(project, "wtds");
  EXPECT_EQ(Peer("TS_REPORT_PEER", {wtds + "/报告.xls"}),
            "稿件名称|总字数|重复字数|重复率|术语条数|语料条数\n"
            "a.txt|9|3|33.33 %|-|-\n"
            "合计：|9|3|33.33 %|0|0\n");

  // The translator fills the draft in; the final build follows.
  const std::string map = dir_.Sub("map.json");
  ASSERT_TRUE(ts_testing::WriteBytes(
      map, R"({"The first sentence.": "第一句。", "The second one.": "第二句 & <二>。"})"));
  const std::string tds = Dir(project, "tds");
  MakeFolders(tds);
  std::string out;
  ASSERT_TRUE(ts_testing::RunPeer(PeerScript("WYVREL_DOCX_TOOL"),
                                  {"fill", wtds + "/a.docx", map, tds + "/a.docx"}, &out))
      << out;
  VarSetItem(project, "tds", Yaml("[a.docx]"));
  shown_.clear();
  Run(TFdBuild::Start(project, "OnlyTarget", busy, RealEnv()));
  EXPECT_EQ(shown_, (Lines{"succeed"}));
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "complate");
  EXPECT_EQ(Dump(VarItem(project, "fds")), "- a.txt\n");

  const std::string analyze = Dir(project, "analyze");
  EXPECT_EQ(Peer("TS_TMX_PEER", {PeerScript("TS_TMX_DTD"), analyze + "/Project.tmx"}),
            "[\"The first sentence.\", \"第一句。\"]\n"
            "[\"The second one.\", \"第二句 & <二>。\"]\n");
  EXPECT_EQ(ts_testing::ReadBytes(analyze + "/Project.json"),
            "\xEF\xBB\xBF[\"The first sentence.\",\"第一句。\",\"The second one.\","
            "\"第二句 & <二>。\"]\r\n");
}

}  // namespace
}  // namespace quillon
