// The to-translate build: analysis numbers, drafts read back by
// python-docx, matches, word counting, progress and hostile sources.
#include "sentence_key.h"
#include "test_support.h"

namespace wyvrel {
namespace {

using testing::BuildRun;
using testing::DraftRows;

// Hashes the sentence as given, without NormaliseSentence, so callers must pass text that is
// already normalised: single blanks and none at the ends.
std::string Key(const char* sentence) { return KeyText(Fnv1a64(sentence)); }

// Pieces are joined without JSON escaping, so the directory and corpus must hold no quotes or
// backslashes. With merge false the merge filename is still sent. Passing 0 as wtd_lang stands for
// no target language.
std::string Options(const ts_testing::TempDir& dir, bool merge, int wtd_lang = 2052,
                    const std::string& corpus = "corpus://Tarmek") {
  return R"({"od_lang": 1033, "wtd_lang": )" + std::to_string(wtd_lang) +
         R"(, "default_corpus": ")" + corpus + R"(", "analyze_save_dir": ")" + dir.Sub("analyze") +
         R"(", "wtd_type": "word", "wtd_merge": )" + (merge ? "true" : "false") +
         R"(, "wtd_merge_filename": "合并", "wtd_split": false, "wtd_split_number": 100, )"
         R"("wtd_save_dir": ")" + dir.Sub("wtds") + R"(", "async_mode": "onlyDraft"})";
}

// The source project is made once for the suite because the tests only read it; what they write
// goes to other names in the same directory. dir_ has to exist before files_, since MakeProject
// writes into it.
class WtdBuildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ts_testing::TempDir;
    files_ = new std::vector<std::string>(testing::MakeProject(*dir_));
  }
  static void TearDownTestSuite() {
    delete files_;
    delete dir_;
  }

  // Without this a draft left by an earlier test could satisfy a later check, such as the one that
  // c.docx exists after failing callbacks.
  void SetUp() override { std::filesystem::remove_all(dir_->Sub("wtds")); }

  // The reference points into the JSON document of run, so run must outlive it and must not be
  // reassigned while it is in use. Entries follow the order of the input files.
  const rapidjson::Value& File(const BuildRun& run, size_t i) {
    return run.analysis["OrginDraftAnalyzeDataList"][static_cast<rapidjson::SizeType>(i)];
  }

  static ts_testing::TempDir* dir_;
  static std::vector<std::string>* files_;
  // Unlike the project, the library is new for each test, so a word counter set in one test does
  // not reach the next.
  std::unique_ptr<IWyvrelLibrary> lib_{WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion)};
};

ts_testing::TempDir* WtdBuildTest::dir_;
std::vector<std::string>* WtdBuildTest::files_;

// Expected words of one file: all counts repeats, wait only sentences that are new in the build.
struct FileNumbers {
  int all, wait;
};

TEST_F(WtdBuildTest, SeparateDraftsHoldEachFilesNewSentences) {
  BuildRun run = testing::RunWtd(lib_.get(), *files_, Options(*dir_, false));
  ASSERT_TRUE(run.status.ok()) << run.status.text;
  ASSERT_EQ(run.progress->completions, 1);
  EXPECT_EQ(run.progress->error, "");
  // Each sentence has three words. The first file has 12 words, 9 of them in its three new
  // sentences. The others have 6 each, but the shared sentence is already taken by the first file,
  // which leaves 3.
  const FileNumbers want[] = {{12, 9}, {6, 3}, {6, 3}};
  for (size_t i = 0; i < 3; ++i) {
    const rapidjson::Value& f = File(run, i);
    EXPECT_EQ(std::string(f["FileName"].GetString()), (*files_)[i]);
    EXPECT_FALSE(f["Error"].GetBool());
    EXPECT_EQ(f["AllSentenceWordNumber"].GetInt(), want[i].all) << i;
    EXPECT_EQ(f["WaitTransSentenceWordNumber"].GetInt(), want[i].wait) << i;
    // No library side: the counts are unknown.
    EXPECT_EQ(f["TermNumber"].GetInt(), -1);
    EXPECT_EQ(f["CorpusNumber"].GetInt(), -1);
  }
  const rapidjson::Value& total = run.analysis["TransSentenceAnalyzeData"];
  EXPECT_FALSE(total["Error"].GetBool());
  // The totals are sums over the files: 12 + 6 + 6 = 24 words, 9 + 3 + 3 = 15 still to translate,
  // from five unique sentences.
  EXPECT_EQ(total["AccAllSentenceWordNumber"].GetInt(), 24);
  EXPECT_EQ(total["AccWaitTransSentenceWordNumber"].GetInt(), 15);
  EXPECT_EQ(total["SentenceNumber"].GetInt(), 5);
  EXPECT_EQ(total["AccTeamNumber"].GetInt(), -1);
  EXPECT_EQ(total["AccCorpusNumber"].GetInt(), -1);
  ASSERT_EQ(total["WaitTransDraftFileNames"].Size(), 3u);
  const char* names[] = {"a.docx", "b.docx", "c.docx"};
  const std::vector<std::vector<const char*>> sources = {
      {"The first sentence.", "The second sentence.", "Shared across files."},
      {"Only in b."},
      {"Only in c."}};
  for (rapidjson::SizeType i = 0; i < 3; ++i) {
    const std::string draft = total["WaitTransDraftFileNames"][i].GetString();
    EXPECT_EQ(draft, dir_->Sub("wtds/") + names[i]);
    std::string marker;
    const auto rows = DraftRows(draft, &marker);
    EXPECT_EQ(marker, "WYVREL-WTD 1 en");
    // One row more than sentences, for the heading.
    ASSERT_EQ(rows.size(), sources[i].size() + 1) << draft;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"序号", "原文", "译文", "参考"}));
    for (size_t r = 0; r < sources[i].size(); ++r) {
      // The first cell holds the row number and, on a second line, the key as 16 hex digits.
      // Numbering starts again at 1 in each draft, so the key is what identifies a sentence across
      // drafts.
      EXPECT_EQ(rows[r + 1][0], std::to_string(r + 1) + "\n" + Key(sources[i][r]));
      EXPECT_EQ(rows[r + 1][1], sources[i][r]);
      EXPECT_EQ(rows[r + 1][2], "");
    }
  }
}

// Merging changes only how drafts are written: the word totals equal those of separate drafts. The
// shared sentence appears once, at its first place in the first file.
TEST_F(WtdBuildTest, MergedDraftHoldsEveryNewSentenceInFileOrder) {
  BuildRun run = testing::RunWtd(lib_.get(), *files_, Options(*dir_, true));
  ASSERT_TRUE(run.status.ok());
  const rapidjson::Value& total = run.analysis["TransSentenceAnalyzeData"];
  EXPECT_EQ(total["AccAllSentenceWordNumber"].GetInt(), 24);
  EXPECT_EQ(total["AccWaitTransSentenceWordNumber"].GetInt(), 15);
  EXPECT_EQ(total["SentenceNumber"].GetInt(), 5);
  ASSERT_EQ(total["WaitTransDraftFileNames"].Size(), 1u);
  const std::string draft = total["WaitTransDraftFileNames"][0].GetString();
  // The merge filename is given without an extension, and the build adds .docx.
  EXPECT_EQ(draft, dir_->Sub("wtds/合并.docx"));
  const auto rows = DraftRows(draft);
  const char* want[] = {"The first sentence.", "The second sentence.", "Shared across files.",
                        "Only in b.", "Only in c."};
  ASSERT_EQ(rows.size(), 6u);
  for (size_t r = 0; r < 5; ++r) EXPECT_EQ(rows[r + 1][1], want[r]);
}

TEST_F(WtdBuildTest, ProgressSentenceNumbersNeverDecrease) {
  BuildRun run = testing::RunWtd(lib_.get(), *files_, Options(*dir_, false));
  // An assertion, because back() on an empty list below would be undefined.
  ASSERT_FALSE(run.progress->calls.empty());
  int32_t highest = 0;
  for (const auto& c : run.progress->calls) {
    // Equal numbers are allowed, so several calls may report the same sentence. Starting from 0
    // also rules out negative numbers.
    EXPECT_GE(c.sentence, highest);
    EXPECT_LE(c.done, c.total);
    highest = c.sentence;
  }
  // The last call has to report the work as complete, with done equal to total.
  EXPECT_EQ(run.progress->calls.back().done, run.progress->calls.back().total);
}

TEST_F(WtdBuildTest, MatchesFillTheDraftAndCountPerFile) {
  auto backend = std::make_unique<testing::ScriptedBackend>();
  // A hit holds corpus matches, as score, source and translation, followed by term entries, as
  // source, translation and an id that may be empty.
  backend->hits["The first sentence."] = {{{80, "The first one.", "第一句。"}, {60, "x", "其他"}},
                                          {{"sentence", "句子", ""}}};
  backend->hits["Only in b."] = {{{100, "Only in b.", "只在乙。"}}, {}};
  // Ownership of the backend moves into the library, so this plain pointer is valid only while lib
  // lives. It is the way to see what the build asked for.
  testing::ScriptedBackend* seen = backend.get();
  // The library is constructed directly here, not through the factory, so that the scripted
  // backend can be put in.
  WyvrelLibrary lib(std::move(backend));
  BuildRun run = testing::RunWtd(
      &lib, *files_, Options(*dir_, false, 2052, "corpus://Tarmek?term_lib_id=1%2C2&corpus_lib_id=3"));
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(seen->asked.size(), 5u);  // unique sentences only
  // The scope is drawn from the options: od_lang 1033 arrives as 2 and wtd_lang 2052 as 1. The
  // library ids come from the query of default_corpus with percent escapes decoded, so 1%2C2
  // becomes 1,2.
  EXPECT_EQ(seen->scope.source_lang, 2);
  EXPECT_EQ(seen->scope.target_lang, 1);
  EXPECT_EQ(seen->scope.term_lib_ids, "1,2");
  EXPECT_EQ(seen->scope.corpus_lib_ids, "3");
  EXPECT_EQ(File(run, 0)["TermNumber"].GetInt(), 1);
  // The first sentence has two corpus matches, with scores 80 and 60, but adds only one to the
  // count.
  EXPECT_EQ(File(run, 0)["CorpusNumber"].GetInt(), 1);
  EXPECT_EQ(File(run, 1)["CorpusNumber"].GetInt(), 1);
  EXPECT_EQ(File(run, 2)["CorpusNumber"].GetInt(), 0);
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccTeamNumber"].GetInt(), 1);
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccCorpusNumber"].GetInt(), 2);
  const auto a = DraftRows(dir_->Sub("wtds/a.docx"));
  // A partial match leaves the translation cell empty and goes to the reference cell as a hint.
  // There only the match with 80 is listed, followed by the term.
  EXPECT_EQ(a[1][2], "");
  EXPECT_EQ(a[1][3], "80%: 第一句。\nsentence = 句子");
  const auto b = DraftRows(dir_->Sub("wtds/b.docx"));
  // The match with score 100 is written straight into the translation cell.
  EXPECT_EQ(b[1][2], "只在乙。");
}

TEST_F(WtdBuildTest, LosingTheLibrarySideStopsMatching) {
  // Without an agent or a signed-in user the build gives up after the first question, and after
  // timeouts at the third. A refusal concerns only the one question, so all five are asked and the
  // count is a known 0 instead of the unknown -1.
  const struct {
    int code;
    size_t asked;  // of the five unique sentences
    int corpus;
    const char* error;
  } cases[] = {{kNoAgent, 1, -1, "matching stopped"},
               {kNotSignedIn, 1, -1, "matching stopped"},
               {kAgentTimeout, 3, -1, "matching stopped"},
               {kAgentRefused, 5, 0, "matching failed"}};
  for (const auto& c : cases) {
    auto backend = std::make_unique<testing::ScriptedBackend>();
    backend->fail_code = c.code;
    testing::ScriptedBackend* seen = backend.get();
    WyvrelLibrary lib(std::move(backend));
    BuildRun run = testing::RunWtd(&lib, *files_, Options(*dir_, false));
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(seen->asked.size(), c.asked) << WyvrelCodeName(c.code);
    EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccCorpusNumber"].GetInt(), c.corpus);
    // Terms and corpus matches come from the same questions, so one expected value serves for both
    // counts.
    EXPECT_EQ(File(run, 0)["TermNumber"].GetInt(), c.corpus);
    // Losing matches is reported through the progress error text only; the Error flag stays false.
    EXPECT_FALSE(run.analysis["TransSentenceAnalyzeData"]["Error"].GetBool());
    EXPECT_NE(run.progress->error.find(c.error), std::string::npos) << run.progress->error;
    // The drafts are written all the same.
    EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["WaitTransDraftFileNames"].Size(), 3u);
  }
}

TEST_F(WtdBuildTest, TermEntriesCountOncePerFile) {
  auto backend = std::make_unique<testing::ScriptedBackend>();
  // a.docx: one entry found in two sentences, and two entries without ids
  // that share their texts.
  backend->hits["The first sentence."] = {{}, {{"sentence", "句子", "L1:7"}, {"first", "第一", ""}}};
  backend->hits["The second sentence."] = {{}, {{"Sentence", "句子", "L1:7"}, {"first", "第一", ""}}};
  backend->hits["Only in b."] = {{}, {{"sentence", "句子", "L1:7"}}};
  WyvrelLibrary lib(std::move(backend));
  BuildRun run = testing::RunWtd(&lib, *files_, Options(*dir_, false));
  // The entry L1:7 counts once despite its two spellings, because the id decides. The entry
  // without an id is recognised by its texts and also counts once, which gives 2.
  EXPECT_EQ(File(run, 0)["TermNumber"].GetInt(), 2);
  EXPECT_EQ(File(run, 1)["TermNumber"].GetInt(), 1);
  // The total adds up the files, 2 + 1 = 3, so L1:7 counts again for the second file.
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccTeamNumber"].GetInt(), 3);
}

// Without a target language the backend is never asked, and the counts are 0, not the -1 that
// stands for unknown.
TEST_F(WtdBuildTest, NoTargetLanguageFindsNothing) {
  auto backend = std::make_unique<testing::ScriptedBackend>();
  testing::ScriptedBackend* seen = backend.get();
  WyvrelLibrary lib(std::move(backend));
  BuildRun run = testing::RunWtd(&lib, *files_, Options(*dir_, false, 0));
  ASSERT_TRUE(run.status.ok());
  EXPECT_TRUE(seen->asked.empty());
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccCorpusNumber"].GetInt(), 0);
  EXPECT_EQ(File(run, 0)["TermNumber"].GetInt(), 0);
}

TEST_F(WtdBuildTest, WordsAreCountedThroughTheClientsCounter) {
  // Records each text it is given and can be switched to failing between two builds.
  struct Counter : ICalcTextWordNumber {
    WyvrelStatus calc(const std::string& text, int32_t* count) override {
      texts.push_back(text);
      if (fail) return {kCallbackFailed, "counter raised"};
      *count = 2;
      return {};
    }
    std::vector<std::string> texts;
    bool fail = false;
  };
  auto counter = std::make_shared<Counter>();
  lib_->SetCalcTextWordNumber(counter);
  BuildRun run = testing::RunWtd(lib_.get(), *files_, Options(*dir_, false));
  EXPECT_EQ(counter->texts.size(), 5u);  // once per unique sentence
  // The files hold eight sentences in all, repeats included, and each counts 2, so 16. Repeats
  // reuse the number of the first occurrence, which is why only five calls were made.
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccAllSentenceWordNumber"].GetInt(), 16);
  // A counter that fails leaves the counting to the built-in rule.
  counter->fail = true;
  // The library shares this counter object, so setting fail takes effect without registering it
  // again. With the built-in rule the total is back at 24.
  run = testing::RunWtd(lib_.get(), *files_, Options(*dir_, false));
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["AccAllSentenceWordNumber"].GetInt(), 24);
  EXPECT_NE(run.progress->error.find("counter raised"), std::string::npos);
  EXPECT_FALSE(run.analysis["TransSentenceAnalyzeData"]["Error"].GetBool());
}

TEST_F(WtdBuildTest, FailingCallbacksDoNotStopTheBuild) {
  IWtdBuilder* builder = nullptr;
  ASSERT_TRUE(lib_->GetWtdBuilder(&builder).ok());
  testing::RecordingProgress progress;
  // Every callback of this progress object now answers with a failure. The build still has to run
  // to its end, report completion once and write the last draft.
  progress.answer = {kCallbackFailed, "raised"};
  ASSERT_TRUE(builder->Build(testing::JsonList(*files_), Options(*dir_, false), &progress).ok());
  EXPECT_EQ(progress.completions, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_->Sub("wtds/c.docx")));
}

TEST_F(WtdBuildTest, HostileSourcesMarkOnlyTheirOwnError) {
  // The one good source stands first, so index 0 is the only entry expected without an error.
  std::vector<std::string> files = {(*files_)[1]};
  for (const char* kind : {"bomb", "entity", "nodoc", "notzip", "truncated"}) {
    files.push_back(dir_->Sub(std::string("hostile_") + kind + ".docx"));
    ASSERT_TRUE(testing::RunTool({"hostile", kind, files.back()}));
  }
  files.push_back(dir_->Sub("missing.txt"));
  // These bytes are neither UTF-8 nor GB18030, so the file exists but cannot be decoded.
  ASSERT_TRUE(ts_testing::WriteBytes(dir_->Sub("bad.txt"), "\x80\xFF\x80"));
  files.push_back(dir_->Sub("bad.txt"));
  BuildRun run = testing::RunWtd(lib_.get(), files, Options(*dir_, false));
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.progress->completions, 1);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(File(run, i)["Error"].GetBool(), i != 0) << files[i];
  // Unlike lost matching, a source that cannot be read does set the Error flag of the totals, yet
  // the build status stays ok and the good file still gets its draft.
  EXPECT_TRUE(run.analysis["TransSentenceAnalyzeData"]["Error"].GetBool());
  EXPECT_EQ(run.analysis["TransSentenceAnalyzeData"]["WaitTransDraftFileNames"].Size(), 1u);
  EXPECT_NE(run.progress->error.find("kFileTooLarge"), std::string::npos) << run.progress->error;
}

TEST_F(WtdBuildTest, UnreadableInputDoesNotRun) {
  const std::string good_files = testing::JsonList(*files_);
  const std::string good = Options(*dir_, false);
  // The file list must be an array of strings and not nested too deeply. In the options,
  // 4294967296 is one more than 32 bits can hold, a number in quotes or a 1 in place of true is
  // refused, wtd_save_dir is required, and the merge filename must not lead out of that directory.
  struct Case {
    std::string files, options;
    int code;
  } cases[] = {
      {"not json", good, kBadFileList},
      {"{\"a\": 1}", good, kBadFileList},
      {"[1, 2]", good, kBadFileList},
      {std::string(100, '[') + std::string(100, ']'), good, kBadFileList},
      {good_files, "[]", kBadOptions},
      {good_files, R"({"od_lang": "1033", "wtd_save_dir": "/tmp/x"})", kBadOptions},
      {good_files, R"({"od_lang": 4294967296, "wtd_save_dir": "/tmp/x"})", kBadOptions},
      {good_files, R"({"wtd_merge": 1, "wtd_save_dir": "/tmp/x"})", kBadOptions},
      {good_files, R"({"od_lang": 1033})", kBadOptions},
      {good_files, R"({"wtd_type": "excel", "wtd_save_dir": "/tmp/x"})", kBadOptions},
      {good_files, R"({"wtd_merge_filename": "../up", "wtd_save_dir": "/tmp/x"})", kBadOptions},
  };
  for (const Case& c : cases) {
    IWtdBuilder* builder = nullptr;
    ASSERT_TRUE(lib_->GetWtdBuilder(&builder).ok());
    testing::RecordingProgress progress;
    EXPECT_EQ(builder->Build(c.files, c.options, &progress).code, c.code) << c.files << c.options;
    // Input refused up front is reported by the returned status alone, with no completion call.
    EXPECT_EQ(progress.completions, 0);
  }
  IWtdBuilder* builder = nullptr;
  ASSERT_TRUE(lib_->GetWtdBuilder(&builder).ok());
  // Files and options are valid here, so the refusal can only come from the missing progress
  // object.
  EXPECT_EQ(builder->Build(good_files, good, nullptr).code, kBadArgument);
}

}  // namespace
}  // namespace wyvrel
