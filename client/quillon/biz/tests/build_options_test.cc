// The file lists and options that the builds hand the document library.
#include "client/quillon/biz/build_options.h"

#include <gtest/gtest.h>

#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/yaml_text.h"

namespace quillon {
namespace {

using quillon_test::Yaml;

// The two Selected flags decide what is named, not the presence of ids: the first case has ids of
// both kinds and gets the bare address. A flag left out counts as false. With both set,
// term_lib_id comes before corpus_lib_id.
TEST(DefaultCorpusTest, NamesOnlyTheSelectedKindsWithTheirValuesEncoded) {
  struct Case {
    const char* project;
    const char* corpus;
  };
  // Values are encoded before they are joined, so the comma in '1,2' becomes %2C while the ? and &
  // that shape the query stay bare. An & inside a value becomes %26 and cannot start another
  // parameter; é goes as its two UTF-8 bytes, %C3%A9.
  const Case cases[] = {
      {"{termLibs: '1,2', corpusLibs: '3', termLibsSelected: false, corpusLibsSelected: false}",
       "corpus://Tarmek"},
      {"{}", "corpus://Tarmek"},
      {"{termLibs: '1,2', corpusLibs: '3', termLibsSelected: true}",
       "corpus://Tarmek?term_lib_id=1%2C2"},
      {"{termLibs: '1,2', corpusLibs: '3', corpusLibsSelected: true}",
       "corpus://Tarmek?corpus_lib_id=3"},
      {"{termLibs: '1,2', corpusLibs: '3', termLibsSelected: true, corpusLibsSelected: true}",
       "corpus://Tarmek?term_lib_id=1%2C2&corpus_lib_id=3"},
      // A selected kind without libraries still names its parameter.
      {"{termLibsSelected: true}", "corpus://Tarmek?term_lib_id="},
      {"{corpusLibs: 'a b&c=d+é/~._-', corpusLibsSelected: true}",
       "corpus://Tarmek?corpus_lib_id=a%20b%26c%3Dd%2B%C3%A9%2F~._-"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultCorpus(Yaml(c.project)), c.corpus) << c.project;
}

TEST(PercentEncodeTest, KeepsLettersDigitsAndTheFourMarksOnly) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  // The explicit length of 9 keeps the leading NUL in the string; built from the literal alone it
  // would end there and be empty. Encoding goes byte by byte, so 0xFF needs no valid UTF-8 around
  // it, and the hex digits are upper case.
  EXPECT_EQ(PercentEncode(std::string("\x00\x7F\xFF%!*'()", 9)), "%00%7F%FF%25%21%2A%27%28%29");
}

// The manager is used as constructed, without the Init and SetLib calls of BuildFixture: for these
// options it only has to give folder paths under baseDir and name.
class BuildOptionsTest : public testing::Test {
 protected:
  TProjectManager projects_;
};

// The options are compared as exact text, so the order of the members and the compact form are
// part of what is checked. Folders come out as baseDir/name/folder, here /p and Alpha giving
// /p/Alpha/Log.
TEST_F(BuildOptionsTest, WtdOptionsGoldenBytes) {
  struct Case {
    const char* project;
    const char* options;
  };
  const Case cases[] = {
      {"{name: Alpha, baseDir: /p, orginLang: 2052, transLang: 1033, wtd_merge: true,"
       " termLibs: '7,8', termLibsSelected: true}",
       R"({"od_lang":2052,"wtd_lang":1033,"default_corpus":"corpus://Tarmek?term_lib_id=7%2C8",)"
       R"("analyze_save_dir":"/p/Alpha/Log","wtd_type":"word","wtd_merge":true,)"
       R"("wtd_merge_filename":"合并","wtd_split":false,"wtd_split_number":100,)"
       R"("wtd_save_dir":"/p/Alpha/待译稿","async_mode":"onlyDraft"})"},
      // orginLang 0 is English; no transLang and no wtd_merge give 0 and false.
      {"{name: Beta, baseDir: /p, orginLang: 0}",
       R"({"od_lang":1033,"wtd_lang":0,"default_corpus":"corpus://Tarmek",)"
       R"("analyze_save_dir":"/p/Beta/Log","wtd_type":"word","wtd_merge":false,)"
       R"("wtd_merge_filename":"合并","wtd_split":false,"wtd_split_number":100,)"
       R"("wtd_save_dir":"/p/Beta/待译稿","async_mode":"onlyDraft"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WtdBuildOptions(Yaml(c.project), projects_), c.options) << c.project;
}

TEST_F(BuildOptionsTest, FdOptionsGoldenBytes) {
  struct Case {
    const char* project;
    const char* options;
  };
  // The quotes in the font name check that values are escaped for JSON. The second case leaves
  // orginLang out and gets 1033, the same as the explicit 0 gets in the to-translate options.
  const Case cases[] = {
      {"{name: Alpha, baseDir: /p, orginLang: 1041, fd_mode: contrast,"
       " fdTransFontName: 'Noto \"Sans\"', tdSpaceTransMode: spaceToEmpty}",
       R"({"od_lang":1041,"analyze_save_dir":"/p/Alpha/Log","fd_save_dir":"/p/Alpha/终稿",)"
       R"("fd_mode":"contrast","fd_save_filename_no_suffix":true,)"
       R"("fd_trans_font_name":"Noto \"Sans\"","td_space_trans_mode":"spaceToEmpty",)"
       R"("async_mode":"onlyDraft"})"},
      // A mode never set goes as an empty text, as do the font and the empty-cell mode.
      {"{name: Alpha, baseDir: /p}",
       R"({"od_lang":1033,"analyze_save_dir":"/p/Alpha/Log","fd_save_dir":"/p/Alpha/终稿",)"
       R"("fd_mode":"","fd_save_filename_no_suffix":true,"fd_trans_font_name":"",)"
       R"("td_space_trans_mode":"","async_mode":"onlyDraft"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FdBuildOptions(Yaml(c.project), projects_), c.options) << c.project;
}

// Of the six names two remain, in their order. An empty name, ".." and names with a folder part
// are dropped without an error, so the list can be shorter than the input; blanks and Chinese
// characters are fine.
TEST_F(BuildOptionsTest, OnlyPlainNamesAreJoinedToTheirFolder) {
  EXPECT_EQ(DraftPathsJson("/p/A/原稿", {"a.docx", "../x", "", "b/c.txt", "..", "合同 1.txt"}),
            R"(["/p/A/原稿/a.docx","/p/A/原稿/合同 1.txt"])");
  EXPECT_EQ(DraftPathsJson("/p/A/原稿", {}), "[]");
}

// The zjtds entry is found without regard to case, yet the path keeps the spelling from tds:
// Checked.DOCX matches checked.docx. A map without a state (noted.docx) or a plain text
// (plain.docx) does not count as checked, so those stay in the ordinary folder. ../up.docx is
// dropped as above.
TEST_F(BuildOptionsTest, CheckedTranslationsComeFromTheirOwnFolder) {
  const CVariant project = Yaml(
      "{name: A, baseDir: /p, tds: [Checked.DOCX, plain.docx, noted.docx, ../up.docx],"
      " zjtds: {checked.docx: {state: 1}, noted.docx: {note: x}, plain.docx: done}}");
  EXPECT_EQ(TranslationPathsJson(project, projects_),
            R"(["/p/A/译稿质检/Checked.DOCX","/p/A/译稿/plain.docx","/p/A/译稿/noted.docx"])");
}

}  // namespace
}  // namespace quillon
