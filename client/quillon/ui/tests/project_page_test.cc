// The project page: its refresh, files coming in and going out, the
// options, opening, the report page and its exports, the builds and the
// windows around them.
#include "client/quillon/ui/project_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <filesystem>
#include <atomic>
#include <memory>
#include <thread>

#include "client/framework/background_threads.h"
#include "client/framework/hud/ui_exception.h"
#include "client/quillon/biz/file_names.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/scripted_builders.h"
#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/file_filter.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/progress_form.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "testing/file_bytes.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon_test::ModalDriver;
using quillon_test::Pump;
using testing::ElementsAre;
using testing::IsEmpty;

// The local paths of what the program asked the desktop to open.
std::vector<std::string> Paths(const quillon_test::OpenedUrls& opened) {
  // The order of opening is kept, so tests can compare the whole sequence.
  std::vector<std::string> paths;
  for (const QUrl& url : opened.Urls()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

// The given text is pairs of description and patterns parted by bars. A pattern list already in
// the description is replaced, semicolons become spaces, and pairs are joined by two semicolons.
// An empty description takes the patterns as its text, so "|*.txt" becomes "*.txt (*.txt)".
TEST(DialogFilterTest, TheLibrarysFormBecomesTheChoosers) {
  struct Case {
    const char* given;
    const char* filter;
  };
  const Case cases[] = {
      {"原稿文件(*.docx;*.txt)|*.docx;*.txt", "原稿文件 (*.docx *.txt)"},
      {"报告(*.xls)|*.xls", "报告 (*.xls)"},
      {"*.tmx|*.tmx", "*.tmx (*.tmx)"},
      {"Word|*.docx|All|*.*", "Word (*.docx);;All (*.*)"},
      {"|*.txt", "*.txt (*.txt)"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogFilter(QString::fromUtf8(c.given)).toStdString(), c.filter) << c.given;
}

// Runs the real main window and page against a scripted library. The choosers and option windows
// are replaced by functions that log their call in calls_ and return what the test has set.
// Failures that reach the UI exception handler are collected in handled_.
class ProjectPageTest : public testing::Test {
 protected:
  ProjectPageTest() {
    SetWyvrelLib(&lib_);
    // The handler captures this fixture, so the previous one is kept and put back in the
    // destructor.
    previous_handler_ = ts_client::SetUiExceptionHandler([this](std::exception_ptr failure) {
      handled_.push_back(ts_client::ExceptionMessage(failure));
    });
    fs::create_directories(Source(""));
  }
  // The order matters. The window goes first, then background threads get up to 10 seconds to end,
  // since they may still use the library or report a failure. Only then are the handler, which
  // points to this fixture, and the library taken away.
  ~ProjectPageTest() override {
    frm_.reset();
    ts_client::WaitForBackgroundThreads(10s);
    ts_client::SetUiExceptionHandler(previous_handler_);
    SetWyvrelLib(nullptr);
  }

  // The main window on one project of the members given, its listed drafts
  // placed in their folders.
  TProjectPage& Open(const std::string& members) {
    // The members are pasted into a YAML flow mapping, so they must be written as in "state:
    // noStart, ods: [a.docx]". The file has to be written before Load reads it.
    env_.WriteProjects("list:\n- {id: p1, name: 合同, orginLang: 2052, transLang: 1033, baseDir: '" +
                       Base() + "', " + members + "}\n");
    env_.Load();
    CVariant list = ProjectManager().GetList();
    const CVariant project = (*list.list())[0];
    for (const char* kind : {"ods", "wtds", "tds", "fds"}) {
      const std::string folder = ProjectManager().GetProjectDir(project, kind);
      fs::create_directories(folder);
      // Each listed plain name gets a file whose content is its own name. A name such as "../x"
      // stays in the list without a file, so nothing is written outside the draft folder.
      for (const std::string& name : ProjectManager().GetProjectFiles(project, kind))
        if (IsPlainFileName(name)) ts_testing::WriteBytes(folder + "/" + name, name);
    }
    frm_ = std::make_unique<TFrmMain>(TFrmMainForms{});
    frm_->show();
    // A completed project is not chosen by itself.
    frm_->Ctrl_SelectProject(TProjectToken::Create("p1"));
    frm_->Ui_UpdateCurrProject();
    TProjectPage& page = *frm_->ProjectPage();
    TProjectPageForms forms;
    // These functions read the fixture's fields when they are called, so a test can set chosen_,
    // save_as_ or lib_choice_ after Open has returned.
    forms.OpenFiles = [this](QWidget*, const QString& filter, const QString& folder) {
      calls_.push_back("OpenFiles " + filter.toStdString() + " in " + folder.toStdString());
      return chosen_;
    };
    forms.SaveFile = [this](QWidget*, const QString& filter, const QString& suffix) {
      calls_.push_back("SaveFile " + filter.toStdString() + " " + suffix.toStdString());
      return save_as_;
    };
    forms.SelectProjectLib = [this](const CVariant&, QWidget*) {
      calls_.push_back("SelectProjectLib");
      return lib_choice_;
    };
    forms.FinalBuildOptions = [this](const CVariant& project, TProjectPageForms::TOkProc ok,
                                     QWidget*) {
      calls_.push_back("FinalBuildOptions");
      // The change is made on a clone, so the font can reach the project only through the ok
      // callback.
      CVariant copy = project.Clone();
      VarSetItem(copy, "fdTransFontName", "Arial");
      ok(copy, false);
    };
    forms.Export = [this](const CVariant&, QWidget*) { calls_.push_back("Export"); };
    page.SetForms(forms);
    return page;
  }

  std::string Base() const { return env_.DataDir() + "/projects"; }
  // The folder below the base directory carries the project's name, 合同, and the draft folder below
  // that has a fixed name for each kind.
  std::string Folder(const char* kind) const { return Base() + "/合同/" + FolderName(kind); }
  static std::string FolderName(const char* kind) {
    const std::string k = kind;
    if (k == "ods") return "原稿";
    if (k == "wtds") return "待译稿";
    if (k == "tds") return "译稿";
    if (k == "fds") return "终稿";
    // Any kind other than the four above gives the Log folder.
    return "Log";
  }
  std::string Source(const std::string& name) const { return env_.DataDir() + "/in/" + name; }
  std::string WriteSource(const std::string& name) {
    // The parent folders are made first, so a name may have levels, as "sub/deeper/c.docx" does.
    fs::create_directories(fs::path(Source(name)).parent_path());
    EXPECT_TRUE(ts_testing::WriteBytes(Source(name), "draft " + name));
    return Source(name);
  }
  // The project held by the window's current token. Listed reads this one, while Saved takes the
  // first entry of the project manager's list, so a test can check both sides of a change.
  const CVariant& Project() const { return frm_->CurrProjectToken()->Project; }
  std::vector<std::string> Listed(const char* kind) const {
    return ProjectManager().GetProjectFiles(Project(), kind);
  }
  // The list as saved in projects.yaml.
  std::vector<std::string> Saved(const char* kind) const {
    const CVariant list = ProjectManager().GetList();
    return ProjectManager().GetProjectFiles((*list.list())[0], kind);
  }
  static QStringList Names(TDraftPanel* panel) {
    QStringList names;
    for (const TDraftRow& row : panel->Model()->Rows()) names << row.name;
    return names;
  }
  // Sends the enter and drop events straight to the panel. sendEvent returns after the event is
  // handled, so data may live on the stack and the result can be checked at once. The enter must
  // be accepted even by a panel that then adds nothing.
  static void Drop(TDraftPanel* panel, const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    const QPoint at = panel->rect().center();
    QDragEnterEvent enter(at, Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
  }

  quillon_test::WindowEnvironment env_;
  quillon_test::BuildingLibrary library_;
  // lib_ is given the address of library_, which must therefore stay declared before it.
  TWyvrelLib lib_{&library_};
  std::unique_ptr<TFrmMain> frm_;
  std::vector<std::string> calls_, handled_;
  std::vector<std::string> chosen_;
  std::string save_as_;
  int lib_choice_ = 0;
  ts_client::UiExceptionHandler previous_handler_;
};

// One project and the state its controls must show. In enabled each digit is one control, in the
// order given below: "1101000" means that adding and clearing source drafts and the first build
// are on, and the other four are off.
struct RefreshCase {
  const char* name;
  const char* members;
  // Whether Log/Project.tmx exists when the page opens. In the cases below, 提取语料 is enabled just
  // where it does.
  bool tmx;
  // Enabled: 原稿, 清空 (source), merge, 生成 (source), 清空 (translations),
  // 生成 (final), 提取语料.
  const char* enabled;
  const char* merge;  // "on" or "off"
  const char* final_text;
  const char* mode;  // the radio button checked
  bool od_remove;    // source drafts show their remove buttons
};

class PageRefreshTest : public ProjectPageTest,
                        public testing::WithParamInterface<RefreshCase> {};

TEST_P(PageRefreshTest, ControlsFollowTheProject) {
  const RefreshCase& c = GetParam();
  if (c.tmx) {
    fs::create_directories(Base() + "/合同/Log");
    // Written before Open, so that the page's first refresh already finds it.
    ts_testing::WriteBytes(Base() + "/合同/Log/Project.tmx", "<tmx/>");
  }
  TProjectPage& page = Open(c.members);
  std::string enabled;
  // The order of this list must match the order of the digits in RefreshCase::enabled.
  for (QWidget* control :
       std::initializer_list<QWidget*>{page.CornerButton2, page.btn3, page.CheckBox2,
                                       page.btnBuildSourceFile, page.btn4, page.CornerButton7,
                                       page.btn5})
    enabled += control->isEnabled() ? "1" : "0";
  EXPECT_EQ(enabled, c.enabled);
  // One side is made a std::string so that the texts are compared and not two pointers.
  EXPECT_EQ(page.CheckBox2->isChecked() ? "on" : "off", std::string(c.merge));
  EXPECT_EQ(page.CornerButton7->text().toStdString(), c.final_text);
  EXPECT_EQ((page.RadioButton1->isChecked() ? page.RadioButton1 : page.RadioButton2)
                ->text()
                .toStdString(),
            c.mode);
  EXPECT_EQ(page.VertScrollBox1->Delegate()->RemoveVisible(), c.od_remove);
  // Translations can be removed in every state, even completed, and drafts to translate in none.
  // Only the source drafts' buttons depend on the case.
  EXPECT_TRUE(page.VertScrollBox3->Delegate()->RemoveVisible());
  EXPECT_FALSE(page.VertScrollBox2->Delegate()->RemoveVisible());
  // The languages come from the codes Open writes: 2052 is shown as 简体中文 and 1033 as 英文.
  EXPECT_EQ(page.Text23->text(), QStringLiteral("合同                简体中文-英文"));
}

// Merging needs two source drafts, so "one draft merged" ends with the box off and disabled. An
// fd_mode of contrast selects 段段对照, while a missing or unknown one falls back to 纯译文. A completed
// project keeps only its last three controls and its final button reads 重新生成.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageRefreshTest,
    testing::Values(
        RefreshCase{"new", "state: noStart, ods: [a.docx], tds: []", false, "1101000", "off",
                    "生成", "纯译文", true},
        // A stored merge with one source draft is switched off at the selection.
        RefreshCase{"one draft merged", "state: noStart, ods: [a.docx], wtd_merge: true", false,
                    "1101000", "off", "生成", "纯译文", true},
        RefreshCase{"two drafts", "state: inTrans, ods: [a.docx, b.txt], tds: [a.docx],"
                    " wtd_merge: true, fd_mode: contrast",
                    true, "1111111", "on", "生成", "段段对照", true},
        RefreshCase{"completed", "state: complate, ods: [a.docx, b.txt], tds: [a.docx],"
                    " fd_mode: other",
                    true, "0000111", "off", "重新生成", "纯译文", false},
        RefreshCase{"nothing", "state: noStart", false, "1000000", "off", "生成", "纯译文",
                    true}),
    [](const testing::TestParamInfo<RefreshCase>& info) {
      // Test names may hold only letters, digits and underscores, so "two drafts" becomes
      // "two_drafts". The cast is needed because isalnum is undefined for negative char values.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(ProjectPageTest, AFolderDroppedOnSourceDraftsAddsEveryLevelAndOnTranslationsNothing) {
  TProjectPage& page = Open("state: noStart, ods: [], tds: []");
  WriteSource("a.docx");
  WriteSource("sub/b.txt");
  WriteSource("sub/deeper/c.docx");
  // The link leads back to the folder being dropped. A walk that followed it would meet the same
  // files again and again, so the three names below also prove that it is not followed.
  fs::create_directory_symlink(Source(""), Source("sub/loop"));
  // An empty panel shows its drop area, and the list takes its place once there is a draft.
  EXPECT_EQ(page.VertScrollBox1->currentWidget(), page.VertScrollBox1->DropArea());
  Drop(page.VertScrollBox1, {Source("")});
  EXPECT_THAT(Names(page.VertScrollBox1), ElementsAre("a.docx", "b.txt", "c.docx"));
  EXPECT_EQ(page.VertScrollBox1->currentWidget(), page.VertScrollBox1->List());
  EXPECT_EQ(page.txt1->text(), QStringLiteral("总数：3"));
  EXPECT_THAT(Saved("ods"), ElementsAre("a.docx", "b.txt", "c.docx"));
  // The same folder dropped on the translations is accepted as a drag but adds no entry, and the
  // count text stays empty.
  Drop(page.VertScrollBox3, {Source("")});
  EXPECT_THAT(Listed("tds"), IsEmpty());
  EXPECT_EQ(page.txt2->text(), QString());
}

TEST_F(ProjectPageTest, SkippedFilesAreToldOnceAfterTheAdd) {
  // Only names ending in .exe are unsupported here; the scripted library answers for each path.
  library_.supports = [](const std::string& path) { return !path.ends_with(".exe"); };
  TProjectPage& page = Open("state: noStart, ods: [a.docx]");
  ModalDriver driver;
  // The answer is lined up before the call that leads to the message, because a modal box would
  // otherwise wait for a user.
  driver.AnswerMessage();
  // A.DOCX equals the listed a.docx when case is ignored, and tool.exe is unsupported. Both are
  // skipped, n.txt is added, and the two skips share one message.
  page.Ctrl_CurrProjectAddOd({WriteSource("A.DOCX"), WriteSource("tool.exe"), WriteSource("n.txt")});
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx", "n.txt"));
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  EXPECT_THAT(driver.Texts(), ElementsAre(QStringLiteral("重复的文件和不支持的文件将被忽略！")));
}

TEST_F(ProjectPageTest, AFileAlreadyInTheSourceFolderIsListedAsItIs) {
  TProjectPage& page = Open("state: noStart, ods: []");
  // The file is put into the project's own source folder after Open, so it is on disk but not yet
  // listed. Choosing it must add the name and leave the content alone.
  ASSERT_TRUE(ts_testing::WriteBytes(Folder("ods") + "/mine.docx", "the user's own"));
  chosen_ = {Folder("ods") + "/mine.docx"};
  page.CornerButton2->click();
  // The chooser for source drafts is given an empty start folder. The one for translations starts
  // in the project's folder, as the completed project's test shows.
  EXPECT_THAT(calls_, ElementsAre("OpenFiles All (*.*) in "));
  EXPECT_THAT(Listed("ods"), ElementsAre("mine.docx"));
  EXPECT_EQ(ts_testing::ReadBytes(Folder("ods") + "/mine.docx"), "the user's own");
}

TEST_F(ProjectPageTest, ACompletedProjectTakesTranslationsButNoSourceDrafts) {
  TProjectPage& page = Open("state: complate, ods: [a.docx], tds: []");
  chosen_ = {WriteSource("new.docx")};
  page.Ctrl_CurrProjectAddOd(chosen_);
  // No ModalDriver is set up in this test, so a question asked here would have nobody to answer
  // it.
  page.ClearKind("ods");  // asks nothing
  // The first argument picks the panel: 1 is the source drafts, 3 the translations.
  page.RemoveItem(1, "a.docx");
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx"));
  page.CornerButton6->click();
  // The very file refused as a source draft is taken as a translation, so the refusal comes from
  // the project's state and not from the file.
  EXPECT_THAT(Listed("tds"), ElementsAre("new.docx"));
  EXPECT_THAT(calls_, ElementsAre("OpenFiles All (*.*) in " + Base() + "/合同"));
}

TEST_F(ProjectPageTest, RemovingAskssFirstAndDropsEveryEntryOfTheName) {
  // The two names differ only in case and count as one, so removing T.docx must drop both entries.
  TProjectPage& page = Open("state: inTrans, ods: [a.docx], tds: [T.docx, t.DOCX]");
  ModalDriver driver;
  // The answers are used in order: the first removal is refused and changes nothing, the second
  // goes through.
  driver.AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::Yes);
  page.RemoveItem(3, "T.docx");
  EXPECT_THAT(Listed("tds"), ElementsAre("T.docx", "t.DOCX"));
  page.RemoveItem(3, "T.docx");
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  EXPECT_THAT(Listed("tds"), IsEmpty());
  EXPECT_THAT(Saved("tds"), IsEmpty());
  EXPECT_FALSE(fs::exists(Folder("tds") + "/T.docx"));
  EXPECT_THAT(driver.Texts(), ElementsAre(QStringLiteral("确定移除该文件吗？"),
                                          QStringLiteral("确定移除该文件吗？")));
}

TEST_F(ProjectPageTest, AListedNameOutsideTheFolderIsNeitherOpenedNorDeleted) {
  TProjectPage& page = Open("state: inTrans, ods: ['../x', a.docx]");
  // From the source folder, "../x" leads to this file, which lies beside the draft folders. It has
  // to survive both the opening and the removal.
  ASSERT_TRUE(ts_testing::WriteBytes(Base() + "/合同/x", "not a draft"));
  // A name that isn't a plain file name gets an empty path in its row, and opening an empty path
  // asks nothing of the desktop.
  EXPECT_EQ(page.VertScrollBox1->Model()->Rows()[0].path, QString());
  quillon_test::OpenedUrls opened({QStringLiteral("file")});
  page.OpenItem(1, page.VertScrollBox1->Model()->Rows()[0].path);
  EXPECT_THAT(Paths(opened), IsEmpty());
  ModalDriver driver;
  driver.AnswerMessage(QMessageBox::Yes);
  page.RemoveItem(1, "../x");
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  // The entry itself does leave the list; only the file on disk is left alone.
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx"));
  EXPECT_EQ(ts_testing::ReadBytes(Base() + "/合同/x"), "not a draft");
}

TEST_F(ProjectPageTest, AClearWithAFileHeldOpenDeletesNothing) {
  TProjectPage& page = Open("state: inTrans, ods: [a.docx, b.docx]");
  // A lock file of this form beside a draft marks b.docx as open in an editor.
  ASSERT_TRUE(ts_testing::WriteBytes(Folder("ods") + "/.~lock.b.docx#", "lock"));
  ModalDriver driver;
  // Two boxes are expected: the question, answered with yes, and then the notice naming the file
  // in use.
  driver.AnswerMessage(QMessageBox::Yes).AnswerMessage();
  page.btn3->click();
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  EXPECT_THAT(driver.Texts(), ElementsAre(QStringLiteral("确定清空所有文件吗？"),
                                          QStringLiteral("以下文件被占用，请关闭！\r\n\r\nb.docx")));
  // a.docx is not in use, yet it stays too. The check covers all files before the first is
  // deleted, so a clear is never half done.
  EXPECT_THAT(Listed("ods"), ElementsAre("a.docx", "b.docx"));
  EXPECT_TRUE(fs::exists(Folder("ods") + "/a.docx"));

  // With the lock gone the same click needs just one answer, and list and file both go. The button
  // is then disabled, as there is nothing left to clear.
  fs::remove(Folder("ods") + "/.~lock.b.docx#");
  driver.AnswerMessage(QMessageBox::Yes);
  page.btn3->click();
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  EXPECT_THAT(Saved("ods"), IsEmpty());
  EXPECT_FALSE(fs::exists(Folder("ods") + "/a.docx"));
  EXPECT_FALSE(page.btn3->isEnabled());
}

TEST_F(ProjectPageTest, OptionsAreStoredAndSaved) {
  // Two source drafts are needed here, since with one the merge box is disabled and a click on it
  // would do nothing.
  TProjectPage& page = Open("state: inTrans, ods: [a.docx, b.docx]");
  page.CheckBox2->click();
  page.RadioButton2->click();
  // Read from the manager's list and not from the page, so each click must have been stored
  // without a separate save step. The two radio buttons are stored as "replace" and "contrast".
  const CVariant saved = (*ProjectManager().GetList().list())[0];
  EXPECT_TRUE(VarAsBool(VarItem(saved, "wtd_merge")));
  EXPECT_EQ(VarAsText(VarItem(saved, "fd_mode")), "contrast");
  page.RadioButton1->click();
  EXPECT_EQ(VarAsText(VarItem((*ProjectManager().GetList().list())[0], "fd_mode")), "replace");
}

TEST_F(ProjectPageTest, FilesAndFoldersOpenThroughTheDesktop) {
  TProjectPage& page = Open("state: inTrans, ods: [a.docx], wtds: [a.docx]");
  // Catches the file URLs handed to the desktop, so no outside program is started.
  quillon_test::OpenedUrls opened({QStringLiteral("file")});
  const QModelIndex first = page.VertScrollBox1->Model()->index(0, 0);
  // The signal is emitted directly, which needs no mouse events or laid-out rows.
  page.VertScrollBox1->List()->doubleClicked(first);
  // Open created this folder, so it has to be removed to reach the fallback to the project's
  // folder.
  fs::remove_all(Folder("fds"));
  page.CornerButton8->click();  // no final drafts' folder: the project's
  page.CornerButton4->click();
  EXPECT_THAT(Paths(opened), ElementsAre(Folder("ods") + "/a.docx", Base() + "/合同",
                                        Folder("wtds")));
}

TEST_F(ProjectPageTest, TheReportExportTellsWhyItFailed) {
  TProjectPage& page = Open(
      "state: inTrans, ods: [a.docx], oda: [{filename: a.docx, allSentenceWordNumber: 10,"
      " repeatSentenceWordNumber: 4, termNumber: 1, corpusNumber: 2}]");
  // One analysed draft gives two rows in the report's model, and the repeat count shown is the 4
  // from its repeatSentenceWordNumber.
  EXPECT_EQ(page.ReportModel->rowCount(), 2);
  EXPECT_EQ(page.TextRepCount->text(), QStringLiteral("4"));
  page.btnReport->click();
  EXPECT_EQ(frm_->TabControl1->currentWidget(), frm_->TabItem2);
  // The parent folder doesn't exist, so saving must fail.
  save_as_ = env_.DataDir() + "/no such folder/r.xls";
  ModalDriver driver;
  driver.AnswerMessage();
  page.btn2->click();
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  ASSERT_EQ(driver.Texts().size(), 1u);
  EXPECT_TRUE(driver.Texts()[0].startsWith(QStringLiteral("报告保存失败：")));
  // The prefix checked above is 7 characters long, so a longer text means that a reason follows
  // it.
  EXPECT_GT(driver.Texts()[0].size(), 7);
  save_as_ = env_.DataDir() + "/r.xls";
  page.btn2->click();
  EXPECT_TRUE(fs::exists(save_as_));
  // The chooser was opened once for the failed export and once for the good one, each time with
  // the same filter and suffix.
  EXPECT_THAT(calls_, ElementsAre("SaveFile 报告 (*.xls) xls", "SaveFile 报告 (*.xls) xls"));
  page.CornerButton9->click();
  EXPECT_EQ(frm_->TabControl1->currentWidget(), frm_->TabItem1);
}

TEST_F(ProjectPageTest, TheTmxCopyReplacesATargetAndNeverCopiesOntoItself) {
  fs::create_directories(Base() + "/合同/Log");
  const std::string tmx = Base() + "/合同/Log/Project.tmx";
  ASSERT_TRUE(ts_testing::WriteBytes(tmx, "<tmx version=\"1.4\"/>"));
  TProjectPage& page = Open("state: complate, ods: [a.docx], tds: [a.docx]");
  save_as_ = env_.DataDir() + "/out.tmx";
  // The target already exists, so the export has to replace its content and not stop at it.
  ASSERT_TRUE(ts_testing::WriteBytes(save_as_, "old"));
  page.btnExportToTmx->trigger();
  EXPECT_EQ(ts_testing::ReadBytes(save_as_), "<tmx version=\"1.4\"/>");
  // Source and target are now the same file. Opening it for writing would empty it before it was
  // read, so its content must come through unchanged and without a reported failure.
  save_as_ = tmx;
  page.btnExportToTmx->trigger();
  EXPECT_EQ(ts_testing::ReadBytes(tmx), "<tmx version=\"1.4\"/>");
  EXPECT_THAT(handled_, IsEmpty());
  save_as_ = env_.DataDir() + "/no such folder/out.tmx";
  page.btnExportToTmx->trigger();
  // Unlike the report export, which shows a message, a failed copy arrives at the UI exception
  // handler. The list was empty just before, so this one entry belongs to the last trigger.
  EXPECT_EQ(handled_.size(), 1u);
}

TEST_F(ProjectPageTest, TheToTranslateBuildPostsItsProgressAndEndsOnTheReportPage) {
  TProjectPage& page = Open("state: noStart, ods: [a.docx]");
  // The last number of each entry is the sentence: 5, then 7, then 6.
  library_.wtd.progress = {{3, 1, 1, 5}, {3, 1, 2, 7}, {3, 1, 3, 6}};
  // The paths inside the analysis lie in the project's own folders, and the page lists the draft
  // to translate by its bare name, a.docx.
  library_.wtd.analysis =
      R"({"OrginDraftAnalyzeDataList":[{"FileName":")" + Folder("ods") +
      R"(/a.docx","Error":false,"AllSentenceWordNumber":100,"WaitTransSentenceWordNumber":60,)"
      R"("TermNumber":2,"CorpusNumber":3}],"TransSentenceAnalyzeData":{"Error":false,)"
      R"("WaitTransDraftFileNames":[")" + Folder("wtds") +
      R"(/a.docx"],"AccAllSentenceWordNumber":100,"AccWaitTransSentenceWordNumber":60,)"
      R"("SentenceNumber":4,"AccTeamNumber":2,"AccCorpusNumber":3}})";
  // The builder waits inside Build until the UI thread has handled its
  // three posts: two rounds of events after it began to wait.
  std::atomic<bool> waiting{false}, released{false};
  // The wait is bounded at 1000 times 10 ms, about 10 seconds, so a failing test can't hang the
  // builder. Both flags are atomic because the builder and the UI thread share them.
  library_.wtd.during = [&] {
    waiting = true;
    for (int i = 0; i < 1000 && !released; ++i) std::this_thread::sleep_for(10ms);
  };
  QString sub_title;
  int rounds = 0;
  page.btnBuildSourceFile->click();
  EXPECT_TRUE(Pump([&] {
    // This condition is tested again after each round of events. The first test that sees waiting
    // makes rounds 1, the next makes it 2, and by then the posts sent before the wait have been
    // handled. The sub-title is read before the builder is released, while the window is still up.
    if (waiting && !released && ++rounds == 2) {
      if (ProgressWindow()) sub_title = ProgressWindow()->lbl1->text();
      released = true;
    }
    return frm_->TabControl1->currentWidget() == frm_->TabItem2;
  }));
  EXPECT_EQ(ProgressWindow(), nullptr);
  // Progress 5, 7, 6: the late lower sentence number changed nothing.
  EXPECT_EQ(sub_title, QStringLiteral("正在为第 7 句查找语料；"));
  EXPECT_EQ(VarAsText(VarItem(Project(), "state")), "inTrans");
  EXPECT_THAT(Saved("wtds"), ElementsAre("a.docx"));
  EXPECT_EQ(page.ReportModel->rowCount(), 2);
  // The build also writes the report beside the drafts to translate, without asking for a place.
  EXPECT_TRUE(fs::exists(Folder("wtds") + "/报告.xls"));
  EXPECT_EQ(page.VertScrollBox2->Model()->rowCount(), 1);
}

TEST_F(ProjectPageTest, AFailedBuildShowsWhyAndChangesNothing) {
  TProjectPage& page = Open("state: noStart, ods: [a.docx]");
  // The failure comes when the builder is asked for, before any building. The library's own text
  // must reach the user behind the page's prefix.
  library_.get_builder_status = {wyvrel::kInternal, "no builder here"};
  ModalDriver driver;
  driver.AnswerMessage();
  page.btnBuildSourceFile->click();
  EXPECT_TRUE(Pump([&] { return driver.Finished(); }));
  ASSERT_EQ(driver.Texts().size(), 1u);
  EXPECT_TRUE(driver.Texts()[0].startsWith(QStringLiteral("有错误发生！")));
  EXPECT_TRUE(driver.Texts()[0].contains(QStringLiteral("no builder here")));
  // A successful build moves the state to inTrans, so noStart shows that the failed one stored
  // nothing.
  EXPECT_EQ(VarAsText(VarItem(Project(), "state")), "noStart");
  EXPECT_TRUE(Pump([&] { return ProgressWindow() == nullptr; }));
}

TEST_F(ProjectPageTest, TheFinalBuildCompletesTheProjectAndKeepsItCurrent) {
  env_.WriteProjects("list: []\n");
  TProjectPage& page = Open("state: inTrans, ods: [a.docx], tds: [a.docx], wtds: [a.docx]");
  // The analysis names the final draft and one pair of sentences, 一 and one. The translation
  // memory written at the end is what enables btn5 below.
  library_.fd.analysis =
      R"({"OrginDraftTransAnalyzeDataList":[{"FinalDraftFileName":")" + Folder("fds") +
      R"(/a.docx","FileName":"/o/a.docx","Error":false}],)"
      R"("TotalOrginDraftTransAnalyzeData":{"Error":false,"OrginTransSentences":["一","one"]}})";
  page.CornerButton7->click();
  EXPECT_TRUE(Pump([&] { return VarAsText(VarItem(Project(), "state")) == "complate"; }, 15s));
  EXPECT_TRUE(Pump([&] { return ProgressWindow() == nullptr; }));
  // A completed project isn't chosen by itself, so the window has to hold on to its selection when
  // the state changes.
  EXPECT_EQ(frm_->CurrProjectToken()->Id, "p1");
  EXPECT_EQ(page.CornerButton7->text(), QStringLiteral("重新生成"));
  EXPECT_TRUE(page.btn5->isEnabled()) << "Project.tmx was written";
}

TEST_F(ProjectPageTest, TheWindowsAroundTheBuilds) {
  TProjectPage& page = Open("state: inTrans, ods: [a.docx], tds: [a.docx]");
  // The value the library chooser's function returns when btnBuildSourceFileOption opens it.
  lib_choice_ = 1;
  page.btnBuildSourceFileOption->click();
  page.btn7->click();
  // The font was set on the stub's clone, so finding it in the manager's list proves that the page
  // stored what ok handed over.
  EXPECT_EQ(VarAsText(VarItem((*ProjectManager().GetList().list())[0], "fdTransFontName")),
            "Arial");
  fs::create_directories(Base() + "/合同/Log");
  ts_testing::WriteBytes(Base() + "/合同/Log/Project.tmx", "<tmx/>");
  // The file appeared after the page was opened. Without this refresh btn5 would still be disabled
  // and its click would do nothing.
  frm_->Ui_UpdateCurrProject();
  page.btn5->click();
  EXPECT_THAT(calls_, ElementsAre("SelectProjectLib", "FinalBuildOptions", "Export"));
}

}  // namespace
}  // namespace quillon
