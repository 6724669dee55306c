// The data folder, project folders, file lists and the project list file.
#include "client/quillon/biz/project_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/variant_path.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

using quillon_test::Yaml;

// $HOME and $XDG_DATA_HOME for one test, given back afterwards.
class Environment {
 public:
  Environment(const char* home, const char* xdg) {
    Keep("HOME", &home_);
    Keep("XDG_DATA_HOME", &xdg_);
    Set("HOME", home);
    Set("XDG_DATA_HOME", xdg);
  }
  ~Environment() {
    Set("HOME", home_.first ? home_.second.c_str() : nullptr);
    Set("XDG_DATA_HOME", xdg_.first ? xdg_.second.c_str() : nullptr);
  }

 private:
  static void Keep(const char* name, std::pair<bool, std::string>* kept) {
    const char* v = std::getenv(name);
    *kept = {v != nullptr, v ? v : ""};
  }
  static void Set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::pair<bool, std::string> home_, xdg_;
};

TEST(DataFolderTest, FromXdgDataHomeElseTheHomeFolder) {
  struct Case {
    const char* xdg;
    const char* base;
    const char* data;
  };
  const Case cases[] = {
      {"/xdg/data", "Quillon", "/xdg/data/Quillon"},
      {"/xdg/data/", "Quillon", "/xdg/data/Quillon"},
      {nullptr, "Quillon", "/home/u/.local/share/Quillon"},
      {"relative/data", "Quillon", "/home/u/.local/share/Quillon"},  // not absolute: ignored
      {"", "", "/home/u/.local/share/Wyvrel"},
  };
  for (const Case& c : cases) {
    Environment env("/home/u", c.xdg);
    TProjectManager manager;
    manager.Init(c.base);
    EXPECT_EQ(manager.GetDataDir(), c.data) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(manager.GetProjectsDir(), std::string(c.data) + "/Projects");
  }
}

class ProjectManagerTest : public testing::Test {
 protected:
  ProjectManagerTest() : env_(home_.path().c_str(), nullptr) { manager_.Init("Quillon"); }

  std::string ListFile() const { return manager_.GetDataDir() + "/projects.yaml"; }

  ts_testing::TempDir home_;
  Environment env_;
  TProjectManager manager_;
};

TEST_F(ProjectManagerTest, ProjectFoldersByNameAndKind) {
  const std::string projects = manager_.GetProjectsDir();
  struct Case {
    const char* project;  // YAML
    const char* kind;
    std::string folder;  // empty: no folder
  };
  const Case cases[] = {
      {"{name: Alpha}", "", projects + "/Alpha"},
      {"{name: ''}", "", projects + "/[NoName]"},
      {"{}", "ods", projects + "/[NoName]/原稿"},
      {"{name: Alpha}", "analyze", projects + "/Alpha/Log"},
      {"{name: Alpha}", "wtds", projects + "/Alpha/待译稿"},
      {"{name: Alpha}", "tds", projects + "/Alpha/译稿"},
      {"{name: Alpha}", "fds", projects + "/Alpha/终稿"},
      {"{name: Alpha}", "zjtds", projects + "/Alpha/译稿质检"},
      {"{name: Alpha}", "fd", projects + "/Alpha/fd"},  // no kind: the name itself
      {"{name: 2024, baseDir: /work/p/}", "ods", "/work/p/2024/原稿"},
      {"{name: Alpha, baseDir: /work/p}", "", "/work/p/Alpha"},
      {"{name: .}", "", ""},
      {"{name: ..}", "ods", ""},
      {"{name: a/b}", "", ""},
      {"{name: '../../etc'}", "", ""},
      {"{name: Alpha}", "..", ""},
      {"{name: Alpha}", "../x", ""},
      {"{name: Alpha}", ".", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(manager_.GetProjectDir(Yaml(c.project), c.kind), c.folder) << c.project << c.kind;
}

TEST_F(ProjectManagerTest, FileListsReadAsTextsAndReplaced) {
  CVariant project = Yaml("{ods: [a.docx, 12, b.txt], wtds: {x: 1}}");
  EXPECT_EQ(manager_.GetProjectFiles(project, "ods"),
            (std::vector<std::string>{"a.docx", "12", "b.txt"}));
  EXPECT_TRUE(manager_.GetProjectFiles(project, "wtds").empty());
  EXPECT_TRUE(manager_.GetProjectFiles(project, "fds").empty());
  manager_.SetProjectFiles(project, "wtds", {"待译稿.docx"});
  EXPECT_EQ(manager_.GetProjectFiles(project, "wtds"), (std::vector<std::string>{"待译稿.docx"}));
  EXPECT_THROW(manager_.SetProjectFiles(CVariant(), "ods", {}), EVariantPath);
}

TEST_F(ProjectManagerTest, TheListKeepsForeignKeysAndReplacesAListThatIsNoList) {
  EXPECT_TRUE(manager_.GetList().IsList());
  EXPECT_TRUE(manager_.GetList().list()->empty());
  std::filesystem::create_directories(manager_.GetDataDir());
  ASSERT_TRUE(ts_testing::WriteBytes(ListFile(), "version: 3\nlist: {a: 1}\nextra: {k: [1, 2]}\n"));
  EXPECT_TRUE(manager_.GetList().list()->empty());

  manager_.SaveList(Yaml("[{id: '{1}', name: Alpha}]"));
  const CVariant saved = VarItem(Yaml(ts_testing::ReadBytes(ListFile())), "list");
  EXPECT_EQ(saved, Yaml("[{id: '{1}', name: Alpha}]"));
  const CVariant root = Yaml(ts_testing::ReadBytes(ListFile()));
  EXPECT_EQ(VarAsInt(VarItem(root, "version")), 3);
  EXPECT_EQ(VarItem(root, "extra"), Yaml("{k: [1, 2]}"));
  EXPECT_EQ(manager_.GetList(), saved);
}

TEST_F(ProjectManagerTest, AFirstSaveMakesThePrivateDataFolder) {
  manager_.SaveList(Yaml("[{id: a, name: A}]"));
  struct stat st;
  ASSERT_EQ(::stat(manager_.GetDataDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(manager_.GetList().list()->size(), 1u);
}

TEST_F(ProjectManagerTest, ADamagedListIsRefusedAndLeftAsItWas) {
  std::filesystem::create_directories(manager_.GetDataDir());
  const std::string damaged[] = {"list: [{id: a, name: A}\n", "- a\n- b\n",
                                 std::string(100, '[') + std::string(100, ']'),
                                 "list:\n  - id: a\n    name: \"unterminated"};
  for (const std::string& text : damaged) {
    ASSERT_TRUE(ts_testing::WriteBytes(ListFile(), text));
    EXPECT_THROW(manager_.GetList(), EBizFileError) << text;
    EXPECT_THROW(manager_.SaveList(CVariant::NewList()), EBizFileError) << text;
    EXPECT_THROW(manager_.ExitsByName("", "A"), EBizFileError) << text;
    EXPECT_EQ(ts_testing::ReadBytes(ListFile()), text);
  }
}

TEST_F(ProjectManagerTest, NamesCompareInLowerCaseButTheSkippedOne) {
  manager_.SaveList(Yaml("[{id: '1', name: alpha}, {id: '2', name: Ärger}, {name: 项目}, 7]"));
  struct Case {
    const char* skip;
    const char* name;
    bool exists;
  };
  const Case cases[] = {{"", "Alpha", true},  {"1", "Alpha", false}, {"2", "ALPHA", true},
                        {"", "ärger", true},  {"", "项目", true},    {"", "alph", false},
                        {"", "", false}};
  for (const Case& c : cases)
    EXPECT_EQ(manager_.ExitsByName(c.skip, c.name), c.exists) << c.skip << " " << c.name;
}

TEST_F(ProjectManagerTest, DeleteRemovesTheProjectFolderOnly) {
  const CVariant alpha = Yaml("{name: Alpha}");
  const std::string ods = manager_.GetProjectDir(alpha, "ods");
  std::filesystem::create_directories(ods);
  ASSERT_TRUE(ts_testing::WriteBytes(ods + "/a.docx", "x"));
  ASSERT_TRUE(ts_testing::WriteBytes(manager_.GetProjectsDir() + "/keep.txt", "x"));
  for (const char* name : {"{name: ..}", "{name: .}", "{name: Beta}"})
    EXPECT_NO_THROW(manager_.DeleteProject(Yaml(name)));
  EXPECT_TRUE(std::filesystem::exists(ods + "/a.docx"));
  manager_.DeleteProject(alpha);
  EXPECT_FALSE(std::filesystem::exists(manager_.GetProjectDir(alpha)));
  EXPECT_TRUE(std::filesystem::exists(manager_.GetProjectsDir() + "/keep.txt"));
}

TEST(FileNamesTest, OnlyPlainNames) {
  for (const char* name : {"a.docx", "报告.xls", ".hidden", "a..b", "..a"})
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  for (const char* name : {"", ".", "..", "a/b", "/", "../x", "a/"})
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace quillon
