// What the client reads in a build's analysis, damaged analyses included.
#include "client/quillon/biz/build_analysis.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "client/framework/arc.h"
#include "client/framework/cvariant_yaml.h"

namespace quillon {
namespace {

IArcWarpper<TJSONObject> Json(const std::string& text) { return TArcMake::MakeJSONObject(text); }

TEST(CheckBuildResultTest, LinesOfBothKinds) {
  struct Case {
    TBuildKind kind;
    std::string analysis;  // "" for none
    std::string lines;
  };
  const std::string ok_wtd = R"("TransSentenceAnalyzeData":{"Error":false})";
  const Case cases[] = {
      {TBuildKind::kWtd, "", "有错误发生！"},
      {TBuildKind::kWtd, "{" + ok_wtd + "}", ""},
      {TBuildKind::kWtd, R"({"TransSentenceAnalyzeData":{}})", "生成待译稿发生错误！"},
      {TBuildKind::kWtd, R"({"TransSentenceAnalyzeData":{"Error":"false"}})",
       "生成待译稿发生错误！"},
      {TBuildKind::kWtd, R"({"TransSentenceAnalyzeData":[]})", "生成待译稿发生错误！"},
      {TBuildKind::kWtd, R"({"TransSentenceAnalyzeData":{"Error":true}})", "生成待译稿发生错误！"},
      {TBuildKind::kWtd,
       "{" + ok_wtd +
           R"(,"OrginDraftAnalyzeDataList":[{"FileName":"/d/a.docx","Error":false},)"
           R"({"FileName":"/d/b.docx","Error":true},{"Error":1},7]})",
       "以下文件提取时发生错误，请移除它们再提取！\r\n  b.docx\r\n  \r\n  "},
      {TBuildKind::kFd, "", "有错误发生！"},
      {TBuildKind::kFd, R"({"TotalOrginDraftTransAnalyzeData":{"Error":false}})", ""},
      {TBuildKind::kFd, R"({"TransSentenceAnalyzeData":{"Error":false}})", "还原译稿发生错误！"},
      {TBuildKind::kFd,
       R"({"TotalOrginDraftTransAnalyzeData":{"Error":true},)"
       R"("OrginDraftTransAnalyzeDataList":[{"FileName":"/d/c.txt"}]})",
       "还原译稿发生错误！\r\n以下文件还原时发生错误，请移除它们再还原！\r\n  c.txt"},
  };
  for (const Case& c : cases) {
    const auto analysis = c.analysis.empty() ? nullptr : Json(c.analysis);
    ASSERT_EQ(c.analysis.empty(), analysis == nullptr) << c.analysis;
    std::string lines = "old";
    EXPECT_EQ(CheckBuildResult(c.kind, analysis.get(), lines), !c.lines.empty()) << c.analysis;
    EXPECT_EQ(lines, c.lines) << c.analysis;
  }
}

TEST(CheckBuildResultTest, DamagedAnalysisTextsAreNoAnalysis) {
  std::string deep(100000, '[');
  const std::string texts[] = {
      "", "{\"TransSentenceAnalyzeData\":{\"Error\":fal", "[]", "null", deep, "{} trailing"};
  for (const std::string& text : texts) EXPECT_EQ(Json(text), nullptr) << text.substr(0, 40);
}

std::string Yaml(const CVariant& v) {
  std::string text, error;
  EXPECT_TRUE(ts_client::DumpYaml(v, &text, &error)) << error;
  return text;
}

TEST(OdaRowsTest, RowsOfTheDraftsWithUnknownCountsAsMinusOne) {
  const auto analysis = Json(
      R"({"OrginDraftAnalyzeDataList":[)"
      R"({"FileName":"/d/a.docx","AllSentenceWordNumber":100,"WaitTransSentenceWordNumber":120,)"
      R"("TermNumber":3,"CorpusNumber":4},)"
      R"({"FileName":"/d/b.docx","WaitTransSentenceWordNumber":10},)"
      R"({"AllSentenceWordNumber":50,"WaitTransSentenceWordNumber":-1,"TermNumber":1.5},)"
      R"({"FileName":7,"AllSentenceWordNumber":30,"CorpusNumber":4294967296},)"
      R"({"FileName":"c.txt","AllSentenceWordNumber":30,"WaitTransSentenceWordNumber":12}]})");
  ASSERT_NE(analysis, nullptr);
  CVariant expected;
  std::string error;
  ASSERT_TRUE(ts_client::ParseYaml(
      "- {filename: a.docx, allSentenceWordNumber: 100, repeatSentenceWordNumber: 0,"
      " termNumber: 3, corpusNumber: 4}\n"
      "- {filename: b.docx, allSentenceWordNumber: -1, repeatSentenceWordNumber: -1,"
      " termNumber: -1, corpusNumber: -1}\n"
      "- {filename: '', allSentenceWordNumber: 50, repeatSentenceWordNumber: -1,"
      " termNumber: -1, corpusNumber: -1}\n"
      "- {filename: '', allSentenceWordNumber: 30, repeatSentenceWordNumber: 30,"
      " termNumber: -1, corpusNumber: -1}\n"
      "- {filename: c.txt, allSentenceWordNumber: 30, repeatSentenceWordNumber: 18,"
      " termNumber: -1, corpusNumber: -1}\n",
      &expected, &error))
      << error;
  EXPECT_EQ(Yaml(OdaRows(*analysis)), Yaml(expected));
  EXPECT_TRUE(OdaRows(*Json("{}")).list()->empty());
}

TEST(WtdDraftNamesTest, FileNamesOfTheDraftsMade) {
  struct Case {
    const char* analysis;
    bool found;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {R"({"TransSentenceAnalyzeData":{"WaitTransDraftFileNames":["/w/a.docx","b.docx",3,"/w/",)"
       R"("/w/.."]}})",
       true,
       {"a.docx", "b.docx"}},
      {R"({"TransSentenceAnalyzeData":{"WaitTransDraftFileNames":[]}})", true, {}},
      {R"({"TransSentenceAnalyzeData":{"WaitTransDraftFileNames":"a.docx"}})", false, {}},
      {R"({"WaitTransDraftFileNames":["a.docx"]})", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = {"old"};
    EXPECT_EQ(WtdDraftNames(*Json(c.analysis), names), c.found) << c.analysis;
    EXPECT_EQ(names, c.names) << c.analysis;
  }
}

TEST(UsageFiguresTest, ToTranslateFiguresFromTheTotal) {
  struct Case {
    const char* total;
    TWtdUsageFigures f;
  };
  const Case cases[] = {
      {R"({"AccAllSentenceWordNumber":1000,"AccWaitTransSentenceWordNumber":875,)"
       R"("SentenceNumber":40,"AccTeamNumber":7,"AccCorpusNumber":9})",
       {1000, 125, 40, 7, 9}},
      {R"({"AccAllSentenceWordNumber":100,"AccWaitTransSentenceWordNumber":120})",
       {100, -1, 0, 0, 0}},
      {R"({"AccAllSentenceWordNumber":-1,"AccTeamNumber":-1,"AccCorpusNumber":-1})",
       {-1, -1, 0, -1, -1}},
      {R"({})", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TWtdUsageFigures f =
        WtdUsageFigures(*Json(std::string(R"({"TransSentenceAnalyzeData":)") + c.total + "}"));
    EXPECT_EQ(f.all_words, c.f.all_words) << c.total;
    EXPECT_EQ(f.repeated_words, c.f.repeated_words) << c.total;
    EXPECT_EQ(f.sentences, c.f.sentences) << c.total;
    EXPECT_EQ(f.term_matches, c.f.term_matches) << c.total;
    EXPECT_EQ(f.corpus_matches, c.f.corpus_matches) << c.total;
  }
}

TEST(UsageFiguresTest, FinalFiguresFromTheTotalRowTexts) {
  struct Case {
    const char* all;
    const char* repeated;
    int64_t a, r, u;
  };
  const Case cases[] = {
      {"1000", "125", 1000, 125, 875}, {"-", "125", -1, 125, -1},
      {"1000", "-", 1000, -1, -1},     {"", "0", -1, 0, -1},
      {"12x", "0", -1, 0, -1},         {"99999999999999999999", "0", -1, 0, -1},
  };
  for (const Case& c : cases) {
    const TFdUsageFigures f = FdUsageFigures(c.all, c.repeated);
    EXPECT_EQ(f.all_words, c.a) << c.all;
    EXPECT_EQ(f.repeated_words, c.r) << c.repeated;
    EXPECT_EQ(f.unrepeated_words, c.u) << c.all << " " << c.repeated;
  }
}

TEST(FdDraftNamesTest, FinalDraftsAndWhetherAllWentWell) {
  std::vector<std::string> names;
  bool good = false;
  ASSERT_TRUE(FdDraftNames(*Json(R"({"OrginDraftTransAnalyzeDataList":[)"
                                 R"({"FinalDraftFileName":"/f/a.docx","Error":false},)"
                                 R"({"FinalDraftFileName":"","Error":true},)"
                                 R"({"FinalDraftFileName":"/f/b.txt"}]})"),
                           names, good));
  EXPECT_EQ(names, (std::vector<std::string>{"a.docx", "b.txt"}));
  EXPECT_FALSE(good);
  EXPECT_FALSE(FdDraftNames(*Json(R"({"OrginDraftTransAnalyzeDataList":{}})"), names, good));
  // One entry without its final draft's name: nothing is given back.
  names = {"kept"};
  EXPECT_THROW(FdDraftNames(*Json(R"({"OrginDraftTransAnalyzeDataList":[)"
                                  R"({"FinalDraftFileName":"/f/a.docx"},{"Error":false}]})"),
                            names, good),
               std::runtime_error);
  EXPECT_EQ(names, (std::vector<std::string>{"kept"}));
}

}  // namespace
}  // namespace quillon
