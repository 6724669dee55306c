// The final build: drafts filled in by python-docx, then the final drafts
// read back by python-docx, in both modes and with every empty-cell mode.
#include <unicode/ucnv.h>

#include "sentence_key.h"
#include "test_support.h"

namespace wyvrel {
namespace {

using testing::BuildRun;

// Options shared by most tests; `empty` picks what happens to a translation cell that is empty or
// "-". The paths are pasted into the JSON without escaping, so the temporary folder must not
// contain quotes or backslashes.
std::string FdOptions(const ts_testing::TempDir& dir, const char* mode, const char* empty,
                      const char* font = "") {
  return R"({"od_lang": 1033, "analyze_save_dir": ")" + dir.Sub("analyze") +
         R"(", "fd_save_dir": ")" + dir.Sub("fds") + R"(", "fd_mode": ")" + mode +
         R"(", "fd_save_filename_no_suffix": true, "fd_trans_font_name": ")" + font +
         R"(", "td_space_trans_mode": ")" + empty + R"(", "async_mode": "onlyDraft"})";
}

// One paragraph of a final draft. `runs` and `bold` run in parallel: the same index means the same
// run.
struct Paragraph {
  std::string text;
  std::vector<std::pair<std::string, std::string>> runs;  // text, east-Asian font
  std::vector<bool> bold;
  // Empty when the tool reports no alignment.
  std::string jc;
};

// The tool gives null for a font or an alignment that is not set; both become empty strings here,
// so tests can compare them directly.
std::vector<Paragraph> ReadFinal(const std::string& path) {
  std::string out;
  EXPECT_TRUE(testing::RunTool({"text", path}, &out)) << path;
  rapidjson::Document doc = testing::ParseJsonText(out);
  std::vector<Paragraph> paragraphs;
  for (const auto& p : doc.GetArray()) {
    Paragraph para{p["text"].GetString(), {}, {}, p["jc"].IsString() ? p["jc"].GetString() : ""};
    for (const auto& r : p["runs"].GetArray()) {
      para.runs.emplace_back(r["text"].GetString(), r["font"].IsString() ? r["font"].GetString() : "");
      para.bold.push_back(r["bold"].GetBool());
    }
    paragraphs.push_back(para);
  }
  return paragraphs;
}

std::vector<std::string> Texts(const std::vector<Paragraph>& paragraphs) {
  std::vector<std::string> texts;
  for (const Paragraph& p : paragraphs) texts.push_back(p.text);
  return texts;
}

// The project, built into drafts once and filled in by python-docx.
class FdBuildTest : public ::testing::Test {
 protected:
  // Runs once per test suite, as each step starts Python. The map covers every kind of cell the
  // modes treat differently: "Shared across files." gets an empty translation, "Only in b." gets
  // "-", and the others get real text.
  static void SetUpTestSuite() {
    dir_ = new ts_testing::TempDir;
    files_ = new std::vector<std::string>(testing::MakeProject(*dir_));
    std::unique_ptr<IWyvrelLibrary> lib(WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion));
    const std::string options = R"({"od_lang": 1033, "wtd_lang": 2052, "wtd_save_dir": ")" +
                                dir_->Sub("wtds") + "\"}";
    ASSERT_TRUE(testing::RunWtd(lib.get(), *files_, options).status.ok());
    ASSERT_TRUE(ts_testing::WriteBytes(dir_->Sub("map.json"), R"({
        "The first sentence.": "第一句。", "The second sentence.": "第二句。",
        "Shared across files.": "", "Only in b.": "-", "Only in c.": "只在丙。"})"));
    drafts_ = new std::vector<std::string>;
    std::filesystem::create_directories(dir_->Sub("tds"));
    // The draft of c.txt is c.docx. It holds only "Only in c.", since the other sentence of c.txt
    // already occurred in a.docx.
    for (const char* name : {"a.docx", "b.docx", "c.docx"}) {
      drafts_->push_back(dir_->Sub(std::string("tds/") + name));
      ASSERT_TRUE(testing::RunTool(
          {"fill", dir_->Sub(std::string("wtds/") + name), dir_->Sub("map.json"), drafts_->back()}));
    }
  }
  // The pointers are set anew by the next suite that uses this fixture.
  static void TearDownTestSuite() {
    delete drafts_;
    delete files_;
    delete dir_;
  }

  // Removes the final drafts of the test before, so that a build which writes nothing cannot pass
  // on old files.
  void SetUp() override { std::filesystem::remove_all(dir_->Sub("fds")); }

  // For builds that must succeed: the status is ok and the completion callback came exactly once.
  BuildRun Run(const std::string& options) {
    BuildRun run = testing::RunFd(lib_.get(), *files_, *drafts_, options);
    EXPECT_TRUE(run.status.ok()) << run.status.text;
    EXPECT_EQ(run.progress->completions, 1);
    return run;
  }

  // Static because the suite's setup fills them before any fixture object exists; lib_ below is
  // created afresh for each test.
  static ts_testing::TempDir* dir_;
  static std::vector<std::string>* files_;
  static std::vector<std::string>* drafts_;
  std::unique_ptr<IWyvrelLibrary> lib_{WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion)};
};

ts_testing::TempDir* FdBuildTest::dir_;
std::vector<std::string>* FdBuildTest::files_;
std::vector<std::string>* FdBuildTest::drafts_;

// What one mode must produce: the paragraph texts of a.docx and b.docx, the raw bytes of c.txt,
// and the flat list of sentence pairs in the analysis.
struct EmptyModeCase {
  const char* mode;
  std::vector<std::string> a, b;
  std::string c;
  std::vector<std::string> pairs;
};

// A suite of its own, so the shared setup runs again for it, apart from the plain FdBuildTest
// tests.
class FdEmptyModeTest : public FdBuildTest, public ::testing::WithParamInterface<EmptyModeCase> {};

// Checks the written files first, then the pairs and the entry of each file in the analysis.
TEST_P(FdEmptyModeTest, ReplacesSentencesAsTheModeSays) {
  const EmptyModeCase& c = GetParam();
  BuildRun run = Run(FdOptions(*dir_, "replace", c.mode));
  EXPECT_EQ(Texts(ReadFinal(dir_->Sub("fds/a.docx"))), c.a);
  EXPECT_EQ(Texts(ReadFinal(dir_->Sub("fds/b.docx"))), c.b);
  EXPECT_EQ(ts_testing::ReadBytes(dir_->Sub("fds/c.txt")), c.c);
  std::vector<std::string> pairs;
  const rapidjson::Value& total = run.analysis["TotalOrginDraftTransAnalyzeData"];
  EXPECT_FALSE(total["Error"].GetBool());
  // The array alternates source and translation, so two entries make one pair. A sentence with an
  // empty cell has no pair in any mode, and one with "-" loses its pair only under minusToEmpty.
  for (const auto& s : total["OrginTransSentences"].GetArray()) pairs.push_back(s.GetString());
  EXPECT_EQ(pairs, c.pairs);
  const auto& list = run.analysis["OrginDraftTransAnalyzeDataList"];
  ASSERT_EQ(list.Size(), 3u);
  // A final draft keeps the name and type of its source, so c.txt stays a text file although its
  // draft was a DOCX.
  const char* names[] = {"a.docx", "b.docx", "c.txt"};
  for (rapidjson::SizeType i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(list[i]["FinalDraftFileName"].GetString()), dir_->Sub("fds/") + names[i]);
    EXPECT_EQ(std::string(list[i]["FileName"].GetString()), (*files_)[i]);
    EXPECT_FALSE(list[i]["Error"].GetBool());
  }
}

// The cases differ only in "Shared across files." (empty cell) and "Only in b." ("-"). The last
// empty paragraph of a.docx is the blank table cell of the source, which is there in every mode.
INSTANTIATE_TEST_SUITE_P(
    Modes, FdEmptyModeTest,
    ::testing::Values(
        EmptyModeCase{"spaceToOrginDrafe",
                      {"第一句。 第二句。", "第一句。", "Shared across files.", ""},
                      {"Shared across files.", "-"},
                      "只在丙。 第二句。\r\n",
                      {"The first sentence.", "第一句。", "The second sentence.", "第二句。",
                       "Only in b.", "-", "Only in c.", "只在丙。"}},
        EmptyModeCase{"spaceToEmpty",
                      {"第一句。 第二句。", "第一句。", "", ""},
                      {"", "-"},
                      "只在丙。 第二句。\r\n",
                      {"The first sentence.", "第一句。", "The second sentence.", "第二句。",
                       "Only in b.", "-", "Only in c.", "只在丙。"}},
        EmptyModeCase{"minusToEmpty",
                      {"第一句。 第二句。", "第一句。", "Shared across files.", ""},
                      {"Shared across files.", ""},
                      "只在丙。 第二句。\r\n",
                      {"The first sentence.", "第一句。", "The second sentence.", "第二句。",
                       "Only in c.", "只在丙。"}},
        // An unknown mode is the first one, as in the options window.
        EmptyModeCase{"",
                      {"第一句。 第二句。", "第一句。", "Shared across files.", ""},
                      {"Shared across files.", "-"},
                      "只在丙。 第二句。\r\n",
                      {"The first sentence.", "第一句。", "The second sentence.", "第二句。",
                       "Only in b.", "-", "Only in c.", "只在丙。"}}),
    [](const auto& info) { return info.param.mode[0] ? std::string(info.param.mode) : "unknown"; });

// Under minusToEmpty an empty cell falls back to the source text, so "Shared across files."
// appears twice, while the blank table cell gets no second paragraph.
TEST_F(FdBuildTest, ContrastAddsAParagraphOfTranslationsAfterEach) {
  Run(FdOptions(*dir_, "contrast", "minusToEmpty", "宋体"));
  const auto a = ReadFinal(dir_->Sub("fds/a.docx"));
  EXPECT_EQ(Texts(a), (std::vector<std::string>{
                          "The first sentence. The second sentence.", "第一句。 第二句。",
                          "The first sentence.", "第一句。", "Shared across files.",
                          "Shared across files.", ""}));
  // Translated runs take the font; the source's runs and the source again do not.
  EXPECT_EQ(a[0].runs[0].second, "");
  EXPECT_EQ(a[1].runs[0].second, "宋体");
  EXPECT_EQ(a[5].runs[0].second, "");
  // The source line keeps its three blanks, while the translated line joins its sentences with
  // one. The second sentence is still found, through the row in the draft of a.docx.
  EXPECT_EQ(ts_testing::ReadBytes(dir_->Sub("fds/c.txt")),
            "Only in c. The second   sentence.\r\n只在丙。 第二句。\r\n");
  // "-" gives nothing: no paragraph follows.
  EXPECT_EQ(Texts(ReadFinal(dir_->Sub("fds/b.docx"))),
            (std::vector<std::string>{"Shared across files.", "Shared across files.", "Only in b."}));
}

// The first sentence spans a bold and a plain run, so its translation has two formats to choose
// from and must take that of the run it starts in.
TEST_F(FdBuildTest, ReplaceKeepsTheSentencesFirstRunAndTheParagraph) {
  testing::MakeDocx(*dir_, R"({"body": [
      {"runs": [{"text": "Bold start ", "bold": true}, "then plain. The first sentence."],
       "align": "center"}]})", dir_->Sub("ods/format.docx"));
  std::unique_ptr<IWyvrelLibrary> lib(WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion));
  ASSERT_TRUE(testing::RunWtd(lib.get(), {dir_->Sub("ods/format.docx")},
                              R"({"wtd_save_dir": ")" + dir_->Sub("wtds2") + "\"}")
                  .status.ok());
  ASSERT_TRUE(ts_testing::WriteBytes(dir_->Sub("map2.json"),
                                     R"({"Bold start then plain.": "粗体开头。"})"));
  ASSERT_TRUE(testing::RunTool({"fill", dir_->Sub("wtds2/format.docx"), dir_->Sub("map2.json"),
                                dir_->Sub("tds/format.docx")}));
  // Both modes write the same fds/format.docx, so the second round also replaces an existing final
  // draft. One source is built with two drafts: the second supplies "The first sentence.", which
  // map2.json does not translate.
  for (const char* mode : {"replace", "contrast"}) {
    BuildRun run = testing::RunFd(lib.get(), {dir_->Sub("ods/format.docx")},
                                  {dir_->Sub("tds/format.docx"), (*drafts_)[0]},
                                  FdOptions(*dir_, mode, "spaceToOrginDrafe", "Arial"));
    ASSERT_TRUE(run.status.ok());
    const auto p = ReadFinal(dir_->Sub("fds/format.docx"));
    // In contrast mode the source paragraph stays at index 0 and the translation follows it.
    const Paragraph& translated = p[std::string(mode) == "replace" ? 0 : 1];
    EXPECT_EQ(translated.text, "粗体开头。 第一句。") << mode;
    EXPECT_EQ(translated.jc, "center") << mode;
    ASSERT_FALSE(translated.runs.empty());
    // The first run holds exactly the first translation, so the bold check below concerns that
    // sentence alone.
    EXPECT_EQ(translated.runs[0].first, "粗体开头。") << mode;
    EXPECT_TRUE(translated.bold[0]) << mode;
    EXPECT_EQ(translated.runs[0].second, "Arial") << mode;
  }
}

// Only the first of three sentences is translated; the other two must come back as source text, in
// the encoding of the source and with the line break kept.
TEST_F(FdBuildTest, Gb18030SourceKeepsItsEncoding) {
  auto gb = [](const std::string& utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // GB18030 needs at most 4 bytes per character, so 4 per UTF-8 byte always suffices; the string
    // is then cut to the length ucnv_convert returns.
    std::string out(4 * utf8.size() + 4, '\0');
    out.resize(ucnv_convert("GB18030", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                            utf8.data(), static_cast<int32_t>(utf8.size()), &status));
    return out;
  };
  const std::string source = dir_->Sub("ods/gb.txt");
  ASSERT_TRUE(ts_testing::WriteBytes(source, gb("这是第一句。这是第二句。\r\n第三行。")));
  std::unique_ptr<IWyvrelLibrary> lib(WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion));
  ASSERT_TRUE(testing::RunWtd(lib.get(), {source},
                              R"({"od_lang": 2052, "wtd_save_dir": ")" + dir_->Sub("wtds3") + "\"}")
                  .status.ok());
  ASSERT_TRUE(ts_testing::WriteBytes(dir_->Sub("map3.json"), R"({"这是第一句。": "This is one."})"));
  ASSERT_TRUE(testing::RunTool(
      {"fill", dir_->Sub("wtds3/gb.docx"), dir_->Sub("map3.json"), dir_->Sub("tds/gb.docx")}));
  BuildRun run = testing::RunFd(lib.get(), {source}, {dir_->Sub("tds/gb.docx")},
                                R"({"od_lang": 2052, "fd_save_dir": ")" + dir_->Sub("fds") + "\"}");
  ASSERT_TRUE(run.status.ok());
  // Nothing stands between the two sentences of the first line, just as in the source, whereas the
  // English sources above keep a blank there.
  EXPECT_EQ(ts_testing::ReadBytes(dir_->Sub("fds/gb.txt")),
            gb("This is one.这是第二句。\r\n第三行。"));
}

// Goes from errors that mark the build or a single file to options that stop it before any
// callback.
TEST_F(FdBuildTest, BadInputsMarkTheirFilesOrStopTheBuild) {
  std::string options = FdOptions(*dir_, "replace", "spaceToOrginDrafe");
  // A translation that is no draft marks the build; the sources still go.
  BuildRun run = testing::RunFd(lib_.get(), *files_, {(*files_)[0], (*drafts_)[0]}, options);
  ASSERT_TRUE(run.status.ok());
  EXPECT_TRUE(run.analysis["TotalOrginDraftTransAnalyzeData"]["Error"].GetBool());
  EXPECT_NE(run.progress->error.find("kNotDraft"), std::string::npos);
  // The error of the bad draft stays with the build as a whole and does not spread to the sources.
  EXPECT_FALSE(run.analysis["OrginDraftTransAnalyzeDataList"][0]["Error"].GetBool());
  // A source that cannot be read has its own Error and no final draft.
  ASSERT_TRUE(testing::RunTool({"hostile", "entity", dir_->Sub("ods/entity.docx")}));
  run = testing::RunFd(lib_.get(), {dir_->Sub("ods/entity.docx"), (*files_)[1]}, *drafts_, options);
  // Refers into run.analysis, so it must be read before run is assigned again below.
  const auto& list = run.analysis["OrginDraftTransAnalyzeDataList"];
  EXPECT_TRUE(list[0]["Error"].GetBool());
  EXPECT_STREQ(list[0]["FinalDraftFileName"].GetString(), "");
  EXPECT_FALSE(list[1]["Error"].GetBool());
  // A final draft never replaces its source.
  const std::string in_place = R"({"fd_save_dir": ")" + dir_->Sub("ods") + "\"}";
  const std::string before = ts_testing::ReadBytes((*files_)[1]);
  run = testing::RunFd(lib_.get(), {(*files_)[1]}, *drafts_, in_place);
  EXPECT_TRUE(run.analysis["OrginDraftTransAnalyzeDataList"][0]["Error"].GetBool());
  EXPECT_EQ(ts_testing::ReadBytes((*files_)[1]), before);
  // Unreadable options: nothing runs.
  for (const char* bad : {R"({"fd_mode": "both", "fd_save_dir": "/tmp/x"})", R"({"fd_mode": "replace"})",
                          R"({"fd_trans_font_name": 3, "fd_save_dir": "/tmp/x"})", "null"}) {
    // In turn: an unknown fd_mode, no save folder, a font name that is not a string, and JSON that
    // is not an object.
    run = testing::RunFd(lib_.get(), *files_, *drafts_, bad);
    EXPECT_EQ(run.status.code, kBadOptions) << bad;
    EXPECT_EQ(run.progress->completions, 0);
  }
  // An empty object names no save folder, so it is refused like the second case above.
  EXPECT_EQ(testing::RunFd(lib_.get(), *files_, {}, "{}").status.code, kBadOptions);
}

}  // namespace
}  // namespace wyvrel
