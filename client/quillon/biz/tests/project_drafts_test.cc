// Adding, removing and clearing a project's draft files, on real folders.
#include "client/quillon/biz/project_drafts.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/quillon/biz/biz_error.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/variant_path.h"
#include "testing/file_bytes.h"
#include "testing/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using quillon_test::Yaml;
using testing::ElementsAre;
using testing::IsEmpty;

class ProjectDraftsTest : public testing::Test {
 protected:
  ProjectDraftsTest() {
    project_ = Yaml("{id: p1, name: P, state: noStart, baseDir: '" + dir_.Sub("projects") +
                    "', ods: [], tds: [], zjtds: {}}");
    fs::create_directories(dir_.Sub("in/sub/deeper"));
  }

  std::string Folder(const char* kind) { return projects_.GetProjectDir(project_, kind); }
  std::vector<std::string> Listed(const char* kind) {
    return projects_.GetProjectFiles(project_, kind);
  }
  std::string Source(const std::string& relative, const std::string& bytes = "text") {
    const std::string path = dir_.Sub("in/" + relative);
    EXPECT_TRUE(ts_testing::WriteBytes(path, bytes));
    return path;
  }
  TAddedFiles Add(const std::vector<std::string>& paths, bool folders, const char* kind) {
    return AddProjectFiles(projects_, project_, paths, folders, supported_, kind);
  }
  // Files placed in the kind's folder and listed, as an add leaves them.
  void Place(const char* kind, const std::vector<std::string>& names) {
    fs::create_directories(Folder(kind));
    for (const std::string& name : names)
      ASSERT_TRUE(ts_testing::WriteBytes(Folder(kind) + "/" + name, name));
    projects_.SetProjectFiles(project_, kind, names);
  }

  ts_testing::TempDir dir_;
  TProjectManager projects_;
  CVariant project_;
  std::function<bool(const std::string&)> supported_ = [](const std::string& path) {
    return fs::path(path).extension() != ".exe";
  };
};

TEST_F(ProjectDraftsTest, AFolderOfSourceDraftsAddsEveryLevelAndTranslationsTakeNoFolder) {
  Source("a.docx");
  Source("sub/b.txt");
  Source("sub/deeper/c.docx");
  TAddedFiles added = Add({dir_.Sub("in")}, true, "ods");
  EXPECT_TRUE(added.ran);
  EXPECT_EQ(added.Message(), "");
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx", "b.txt", "c.docx"));
  EXPECT_EQ(ts_testing::ReadBytes(Folder("ods") + "/c.docx"), "text");

  added = Add({dir_.Sub("in")}, false, "tds");
  EXPECT_TRUE(added.ran);
  EXPECT_THAT(Listed("tds"), IsEmpty());
}

TEST_F(ProjectDraftsTest, SkippedFilesAreNamedInOneMessage) {
  struct Case {
    std::vector<std::string> files;
    const char* message;
  };
  const Case cases[] = {
      {{"A.DOCX"}, "重复的文件将被忽略！"},
      {{"tool.exe"}, "不支持的文件将被忽略！"},
      {{"A.docx", "tool.exe", "new.txt"}, "重复的文件和不支持的文件将被忽略！"},
      {{"other.txt"}, ""},
  };
  for (const Case& c : cases) {
    Place("ods", {"a.docx"});
    std::vector<std::string> paths;
    for (const std::string& f : c.files) paths.push_back(Source(f));
    EXPECT_EQ(Add(paths, true, "ods").Message(), c.message) << c.files[0];
    EXPECT_EQ(Listed("ods")[0], "a.docx");
    EXPECT_EQ(ts_testing::ReadBytes(Folder("ods") + "/a.docx"), "a.docx") << "kept as it was";
  }
}

TEST_F(ProjectDraftsTest, AFileAlreadyInTheFolderIsListedAndNotCopiedOntoItself) {
  fs::create_directories(Folder("ods"));
  const std::string inside = Folder("ods") + "/ready.docx";
  ASSERT_TRUE(ts_testing::WriteBytes(inside, "the user's draft"));
  // Through another name of the same folder, too.
  fs::create_directory_symlink(Folder("ods"), dir_.Sub("alias"));
  EXPECT_EQ(Add({inside}, true, "ods").Message(), "");
  EXPECT_THAT(Listed("ods"), ElementsAre("ready.docx"));
  projects_.SetProjectFiles(project_, "ods", {});
  EXPECT_EQ(Add({dir_.Sub("alias/ready.docx")}, true, "ods").Message(), "");
  EXPECT_THAT(Listed("ods"), ElementsAre("ready.docx"));
  EXPECT_EQ(ts_testing::ReadBytes(inside), "the user's draft");
}

TEST_F(ProjectDraftsTest, ASymlinkedFolderIsNotFollowed) {
  Source("a.docx");
  Source("sub/b.docx");
  fs::create_directory_symlink(dir_.Sub("in"), dir_.Sub("in/sub/loop"));
  fs::create_directory_symlink(dir_.Sub("elsewhere"), dir_.Sub("in/away"));
  fs::create_directories(dir_.Sub("elsewhere"));
  ASSERT_TRUE(ts_testing::WriteBytes(dir_.Sub("elsewhere/x.docx"), "x"));
  EXPECT_EQ(Add({dir_.Sub("in")}, true, "ods").Message(), "");
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx", "b.docx"));
}

TEST_F(ProjectDraftsTest, AFailedCopyRaisesAndStoresNoList) {
  Place("ods", {"a.docx"});
  const std::string first = Source("first.docx");
  fs::create_directories(Folder("ods") + "/second.docx");  // a folder where the copy goes
  const std::string second = Source("second.docx");
  EXPECT_THROW(Add({first, second}, true, "ods"), EBizFileError);
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx"));
  EXPECT_TRUE(fs::exists(Folder("ods") + "/first.docx"));
}

TEST_F(ProjectDraftsTest, RemovingDropsEveryEntryOfTheNameInAnyCaseAndTheCheckedCopy) {
  Place("tds", {"T.docx", "t.DOCX", "u.docx"});
  fs::create_directories(Folder("zjtds"));
  ASSERT_TRUE(ts_testing::WriteBytes(Folder("zjtds") + "/T.docx", "checked"));
  VarSetItem(VarItem(project_, "zjtds"), "t.docx", Yaml("{state: 1}"));
  EXPECT_EQ(RemoveProjectFile(projects_, project_, "T.docx", "tds"), TRemoveResult::kRemoved);
  EXPECT_THAT(Listed("tds"), ElementsAre("u.docx"));
  EXPECT_FALSE(fs::exists(Folder("tds") + "/T.docx"));
  EXPECT_FALSE(fs::exists(Folder("zjtds") + "/T.docx"));
  EXPECT_TRUE(VarItem(project_, {"zjtds", "t.docx"}).IsNull());
}

TEST_F(ProjectDraftsTest, AFileHeldOpenIsNeitherRemovedNorCleared) {
  Place("ods", {"a.docx", "b.docx"});
  // An office program keeps its lock file beside the document.
  ASSERT_TRUE(ts_testing::WriteBytes(Folder("ods") + "/.~lock.b.docx#", "lock"));
  EXPECT_EQ(RemoveProjectFile(projects_, project_, "b.docx", "ods"), TRemoveResult::kInUse);
  const TClearedFiles cleared = ClearProjectFiles(projects_, project_, "ods");
  EXPECT_FALSE(cleared.ran);
  EXPECT_EQ(cleared.in_use, "\r\nb.docx");
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx", "b.docx"));
  EXPECT_TRUE(fs::exists(Folder("ods") + "/a.docx"));
  EXPECT_TRUE(fs::exists(Folder("ods") + "/b.docx"));
}

TEST_F(ProjectDraftsTest, AListedNameOutsideTheFolderIsNeverJoinedNorDeleted) {
  Place("ods", {"a.docx"});
  const std::string outside = projects_.GetProjectDir(project_) + "/x";
  ASSERT_TRUE(ts_testing::WriteBytes(outside, "not a draft"));
  projects_.SetProjectFiles(project_, "ods", {"../x", "a.docx", "/etc/passwd"});
  EXPECT_EQ(ListedFilePath(projects_, project_, "ods", "../x"), "");
  EXPECT_EQ(RemoveProjectFile(projects_, project_, "../x", "ods"), TRemoveResult::kRemoved);
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx", "/etc/passwd"));
  projects_.SetProjectFiles(project_, "ods", {"../x", "a.docx"});
  const TClearedFiles cleared = ClearProjectFiles(projects_, project_, "ods");
  EXPECT_TRUE(cleared.ran);
  EXPECT_EQ(cleared.failed, "");
  EXPECT_THAT(Listed("ods"), IsEmpty());
  EXPECT_EQ(ts_testing::ReadBytes(outside), "not a draft");
  EXPECT_FALSE(fs::exists(Folder("ods") + "/a.docx"));
}

// A file that cannot be deleted: immutable for root, in a read-only folder
// for anyone else; undone at the end.
class Undeletable {
 public:
  explicit Undeletable(const std::string& file) : file_(file) {
    if (::geteuid() == 0) {
      held_ = SetImmutable(true);
    } else {
      folder_ = fs::path(file).parent_path().string();
      held_ = ::chmod(folder_.c_str(), 0500) == 0;
    }
  }
  ~Undeletable() {
    if (!held_) return;
    if (folder_.empty()) {
      SetImmutable(false);
    } else {
      ::chmod(folder_.c_str(), 0700);
    }
  }
  bool held() const { return held_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string file_, folder_;
  bool held_ = false;
};

TEST_F(ProjectDraftsTest, FailedDeletionsOfAClearAreCollectedAndTheirEntriesKept) {
  Place("tds", {"a.docx", "b.docx", "c.docx"});
  TClearedFiles cleared;
  {
    Undeletable stuck(Folder("tds") + "/b.docx");
    if (!stuck.held()) GTEST_SKIP() << "no way to make a file undeletable here";
    cleared = ClearProjectFiles(projects_, project_, "tds");
  }
  EXPECT_TRUE(cleared.ran);
  EXPECT_EQ(cleared.failed.rfind("发生错误：\r\n", 0), 0u) << cleared.failed;
  EXPECT_NE(cleared.failed.find("b.docx"), std::string::npos) << cleared.failed;
  EXPECT_THAT(Listed("tds"), ElementsAre("b.docx"));
  EXPECT_TRUE(fs::exists(Folder("tds") + "/b.docx"));
  EXPECT_FALSE(fs::exists(Folder("tds") + "/a.docx"));
}

TEST_F(ProjectDraftsTest, AProjectWithoutAFolderAddsAndClearsNothing) {
  VarSetItem(project_, "name", "..");
  EXPECT_FALSE(Add({Source("a.docx")}, true, "ods").ran);
  EXPECT_FALSE(ClearProjectFiles(projects_, project_, "ods").ran);
}

}  // namespace
}  // namespace quillon
