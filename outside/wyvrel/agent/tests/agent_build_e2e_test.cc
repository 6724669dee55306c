// The to-translate build with matches from the real agent: the demo
// account's term and sentence in a source reach the counts and the
// 参考 cells of the draft; a kind left out of default_corpus finds
// nothing; without a signed-in user or an agent the counts are -1.
#include "library.h"
#include "outside/wyvrel/agent/tests/agent_fixture.h"
#include "outside/wyvrel/tests/test_support.h"

namespace wyvrel::agent_test {
namespace {

using testing::BuildRun;
using testing::DraftRows;

class AgentBuildTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    source_ = dir_.Sub("ods/demo.txt");
    std::filesystem::create_directories(dir_.Sub("ods"));
    ASSERT_TRUE(ts_testing::WriteBytes(source_,
                                       "Matches are found in the translation memory of this team. "
                                       "Every change is synchronised with the platform.\r\n"
                                       "Nothing of the demo stands in this line.\r\n"));
  }

  // The build of the source, with the libraries `query` names.
  BuildRun Build(const std::string& query) {
    const std::string options =
        R"({"od_lang": 1033, "wtd_lang": 2052, "default_corpus": "corpus://Tarmek)" + query +
        R"(", "wtd_type": "word", "wtd_merge": false, "wtd_save_dir": ")" + dir_.Sub("wtds") +
        R"(", "analyze_save_dir": ")" + dir_.Sub("analyze") + R"("})";
    return testing::RunWtd(&library_, {source_}, options);
  }

  static int Count(const BuildRun& run, const char* name) {
    return run.analysis["OrginDraftAnalyzeDataList"][0][name].GetInt();
  }

  ts_testing::TempDir dir_;
  std::string source_;
  // The builds' library object, on a library side of its own.
  WyvrelLibrary library_{MakeAgentBackend(install_.dir())};
};

TEST_F(AgentBuildTest, DemoTermAndSentenceAreFoundAndCounted) {
  bool signed_in = false;
  ASSERT_TRUE(library_.HandleAll("demo", "demo-password", &signed_in).ok());
  ASSERT_TRUE(signed_in);
  ASSERT_TRUE(SignIn());
  const std::string terms = IdOf("Demo terms"), sentences = IdOf("Demo sentences");
  ASSERT_TRUE(SyncAndWait(terms, true));
  ASSERT_TRUE(SyncAndWait(sentences, false));

  BuildRun run = Build("?term_lib_id=" + terms + "&corpus_lib_id=" + sentences);
  ASSERT_TRUE(run.status.ok()) << run.status.text;
  EXPECT_EQ(run.progress->error, "");
  EXPECT_EQ(Count(run, "TermNumber"), 1);    // "translation memory"
  EXPECT_EQ(Count(run, "CorpusNumber"), 2);  // a close hit and an exact one
  auto rows = DraftRows(dir_.Sub("wtds/demo.docx"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][2], "");
  EXPECT_NE(rows[1][3].find("%: 匹配结果来自翻译记忆。\ntranslation memory = 翻译记忆"),
            std::string::npos)
      << rows[1][3];
  EXPECT_EQ(rows[2][2], "每一处修改都会与平台同步。");
  EXPECT_EQ(rows[2][3], "");
  EXPECT_EQ(rows[3][3], "");

  // Without the term libraries in default_corpus, no term is found.
  run = Build("?corpus_lib_id=" + sentences);
  EXPECT_EQ(Count(run, "TermNumber"), 0);
  EXPECT_EQ(Count(run, "CorpusNumber"), 2);
  rows = DraftRows(dir_.Sub("wtds/demo.docx"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][3].find(" = "), std::string::npos) << rows[1][3];
}

TEST_F(AgentBuildTest, CountsAreUnknownWithoutASignedInUserOrAnAgent) {
  BuildRun run = Build("?term_lib_id=1&corpus_lib_id=2");
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(Count(run, "TermNumber"), -1);
  EXPECT_EQ(Count(run, "CorpusNumber"), -1);
  bool signed_in = false;
  ASSERT_TRUE(library_.HandleAll("demo", "demo-password", &signed_in).ok());
  StopAgent();
  run = Build("?term_lib_id=1&corpus_lib_id=2");
  EXPECT_EQ(Count(run, "TermNumber"), -1);
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccCorpusNumber"].GetInt(), -1);
  EXPECT_FALSE(run.analysis["TransSentenceAnalyzeData"]["Error"].GetBool());
}

}  // namespace
}  // namespace wyvrel::agent_test
