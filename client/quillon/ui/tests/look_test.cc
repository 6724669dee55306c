// The windows as a user sees them: in each state, no label of a window is
// cut short. With TS_UI_SHOT_DIR set (under an X server: xvfb-run with
// QT_QPA_PLATFORM=xcb), each state is also taken as a screenshot of the
// whole screen (ImageMagick's import) into that folder, to be looked at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/create_project_popup_form.h"
#include "client/quillon/ui/final_build_option_form.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frm_create_cloud_library.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_export.h"
#include "client/quillon/ui/frm_help.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/frm_select_project_lib.h"
#include "client/quillon/ui/progress_form.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/ui_utils.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using quillon_test::ModalDriver;
using quillon_test::PumpFor;

// The labels of `window` too narrow or too low for their text.
std::vector<std::string> ClippedLabels(QWidget* window) {
  std::vector<std::string> clipped;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(window) || label->text().isEmpty() || label->wordWrap()) continue;
    const QSize need = label->sizeHint();
    if (need.width() > label->width() || need.height() > label->height())
      clipped.push_back(label->text().toStdString() + " needs " + std::to_string(need.width()) +
                        "x" + std::to_string(need.height()) + ", has " +
                        std::to_string(label->width()) + "x" + std::to_string(label->height()));
  }
  return clipped;
}

// The buttons (check boxes and radio buttons too) of `window` too narrow
// for their text.
std::vector<std::string> ClippedButtons(QWidget* window) {
  std::vector<std::string> clipped;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
    if (button->sizeHint().width() > button->width())
      clipped.push_back(button->text().toStdString() + " needs " +
                        std::to_string(button->sizeHint().width()) + ", has " +
                        std::to_string(button->width()));
  }
  return clipped;
}

class LookTest : public testing::Test {
 protected:
  // Lets the windows paint, then takes the screen when asked to.
  void Shoot(const std::string& name) {
    PumpFor(150ms);
    const char* dir = std::getenv("TS_UI_SHOT_DIR");
    if (!dir || !*dir) return;
    QProcess import;
    import.start("import", {"-window", "root", QString::fromStdString(std::string(dir) + "/" + name + ".png")});
    ASSERT_TRUE(import.waitForFinished(20000));
    EXPECT_EQ(import.exitCode(), 0);
  }

  quillon_test::WindowEnvironment env_;
};

TEST_F(LookTest, TheMainWindowInEachState) {
  env_.WriteConfig("setup: {version: 1.0.3.debug}\n");
  env_.WriteProjects(
      "list:\n"
      "- {id: a, name: XM20240101, state: noStart}\n"
      "- {id: b, name: 合同翻译项目, state: inTrans}\n"
      "- {id: c, name: 一个名字特别长的翻译项目编号, state: noStart}\n"
      "- {id: d, name: Manual-EN-DE, state: complate}\n"
      "- {id: e, name: 年度报告2023, state: complate}\n");
  env_.Load();
  TFrmMain frm(TFrmMainForms{});
  frm.show();
  Shoot("main_signed_out");
  EXPECT_EQ(ClippedLabels(&frm), std::vector<std::string>());

  VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", "translator@example.com");
  frm.Ui_UpdateLogonInfo();
  frm.CheckBox3->click();
  frm.ListBox1->setCurrentIndex(frm.Model1()->index(1));
  Shoot("main_signed_in_open_list");
  EXPECT_EQ(ClippedLabels(&frm), std::vector<std::string>());

  frm.PopupUserInfo->popup(frm.TextUserName->mapToGlobal(QPoint(0, frm.TextUserName->height() + 8)));
  Shoot("main_account_popup");
  frm.PopupUserInfo->hide();
  frm.ListBox1->customContextMenuRequested(frm.ListBox1->visualRect(frm.Model1()->index(0)).center());
  Shoot("main_project_menu");
  frm.pm1->hide();

  ShowProgressWindow("正在生成待译稿...", 100);
  SetProgressValue(37);
  Shoot("progress");
  EXPECT_EQ(ClippedLabels(ProgressWindow()), std::vector<std::string>());
  SetProgressSubTitle("第 2 个文件：合同正文.docx");
  Shoot("progress_sub_title");
  EXPECT_EQ(ClippedLabels(ProgressWindow()), std::vector<std::string>());
  HideProgressWindow();

  ModalDriver driver;
  driver.Then([&](QWidget* box) {
    Shoot("message_yes_no");
    static_cast<QMessageBox*>(box)->reject();
  });
  TUiUtils::QueryMessageOfYesNo("确定清空所有文件吗？");
  EXPECT_TRUE(driver.Finished());

  frm.CheckBox1->click();
  Shoot("main_maximised");
  EXPECT_EQ(ClippedLabels(&frm), std::vector<std::string>());
}

// A cache of three dozen term libraries of Chinese to English, one name
// longer than a row, and two corpus libraries.
std::string LibraryCache() {
  const char* const names[] = {"法律术语库",
                               "Medical Terms",
                               "医学术语 MEDICINE",
                               "机械工程",
                               "汽车零部件术语",
                               "Patent Glossary 2023",
                               "金融与银行",
                               "计算机科学与技术词汇表（第二版，含常用缩略语及其全称对照）",
                               "化工",
                               "能源电力",
                               "航空航天",
                               "Legal Contracts EN-ZH",
                               "土木建筑",
                               "食品安全",
                               "环境保护",
                               "通信 5G",
                               "游戏本地化",
                               "医疗器械注册",
                               "Software UI Strings",
                               "纺织服装",
                               "冶金",
                               "海事",
                               "农业",
                               "体育",
                               "旅游",
                               "教育",
                               "新闻",
                               "军事",
                               "地质矿产",
                               "生物制药",
                               "半导体",
                               "光学",
                               "物流",
                               "保险",
                               "会计审计",
                               "知识产权"};
  std::string yaml = "app:\n  libs:\n    term_1_2:\n";
  int id = 0;
  for (const char* name : names)
    yaml += "      - {id: T" + std::to_string(++id) + ", name: \"" + name + "\"}\n";
  return yaml +
         "    corpus_1_2:\n      - {id: C1, name: 合同语料}\n      - {id: C2, name: Patent "
         "Corpus}\n";
}

TEST_F(LookTest, TheLibraryChoiceInEachState) {
  env_.WriteAppConfig(LibraryCache());
  env_.Load();
  CVariant project = CVariant::NewMap();
  for (auto [key, value] :
       {std::pair<const char*, CVariant>("orginLang", 2052),
        {"transLang", 1033},
        {"user", "translator@example.com"},
        {"termLibs", "T1,T4,T8"},
        {"termLibsSelected", true},
        {"termLibsTitle", "法律术语库, 机械工程, 计算机科学与技术词汇表（第二版）"}})
    VarSetItem(project, key, value);

  {
    TFrmSelectProjectLib signed_out(project);
    signed_out.show();
    Shoot("lib_choice_signed_out");
    EXPECT_EQ(ClippedLabels(&signed_out), std::vector<std::string>());
    EXPECT_EQ(ClippedButtons(&signed_out), std::vector<std::string>());
    {
      ModalDriver driver;  // gone before the shot, which would close the window itself
      driver.Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
      signed_out.btnLogin->click();
      EXPECT_TRUE(driver.Finished());
    }
    Shoot("lib_choice_sign_in_failed");
    EXPECT_TRUE(signed_out.isVisible());
    EXPECT_EQ(signed_out.btnLogin->text(), QString("登陆"));
    EXPECT_EQ(ClippedButtons(&signed_out), std::vector<std::string>());
  }

  VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", "translator@example.com");
  ModalDriver driver;
  driver
      .Then([&](QWidget* modal) {
        Shoot("lib_choice_signed_in");
        EXPECT_EQ(ClippedLabels(modal), std::vector<std::string>());
        EXPECT_EQ(ClippedButtons(modal), std::vector<std::string>());
        static_cast<TFrmSelectProjectLib*>(modal)->btnSelectTermLib->click();
      })
      .Then([&](QWidget* modal) {
        auto* picker = static_cast<TCreateProjectPopupForm*>(modal);
        Shoot("lib_picker");
        EXPECT_EQ(ClippedLabels(modal), std::vector<std::string>());
        EXPECT_EQ(ClippedButtons(modal), std::vector<std::string>());
        picker->edt1->setText("术语");
        Shoot("lib_picker_search");
        picker->edt1->setText("无此库");
        Shoot("lib_picker_search_none");
        picker->CornerButton7->click();
      })
      .Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  TFrmSelectProjectLib::DoPopup(project);
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(driver.Unexpected(), std::vector<QString>());
}

TEST_F(LookTest, TheSmallFormsInEachState) {
  const auto readable = [](QWidget* window) {
    EXPECT_EQ(ClippedLabels(window), std::vector<std::string>())
        << window->windowTitle().toStdString();
    EXPECT_EQ(ClippedButtons(window), std::vector<std::string>())
        << window->windowTitle().toStdString();
  };
  const auto shoot_and_answer = [this](const std::string& name) {
    return [this, name](QWidget* box) {
      Shoot(name);
      static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    };
  };
  {
    env_.fake().SetReply("UserCenter", "login",
                         ts_testing::ScriptedReply::Json(R"({"result":false})").WithDelay(1000));
    TFraLogin login;
    login.show();
    Shoot("login_empty");
    readable(&login);
    login.EdtName->setText("translator@example.com");
    login.EdtPsd->setText("secret");
    login.ChkAutoLogin->setChecked(true);
    Shoot("login_filled");
    readable(&login);
    QTimer::singleShot(500, [this] { Shoot("login_signing_in"); });
    ModalDriver driver;
    driver.Then(shoot_and_answer("login_refused"));
    login.BtnLogin->click();
    EXPECT_TRUE(driver.Finished());
  }
  {
    TFrmCreateProject form(TFrmCreateProject::kCreate, TFrmCreateProject::NewProject());
    form.show();
    Shoot("project_new");
    readable(&form);
    form.chAutoProjectCode->setChecked(true);
    form.ComboBox3->setCurrentIndex(form.ComboBox3->findData(2052));
    form.ComboBox4->setCurrentIndex(form.ComboBox4->findData(1033));
    Shoot("project_filled");
    form.ComboBox4->showPopup();
    Shoot("project_language_list");
    form.ComboBox4->hidePopup();
    form.edtProjectCode->setText("a:b");
    ModalDriver driver;
    driver.Then(shoot_and_answer("project_refused"));
    form.CornerButton5->click();
    EXPECT_TRUE(driver.Finished());
  }
  {
    CVariant project = TFrmCreateProject::NewProject();
    VarSetItem(project, "name", "12345678901234567890");
    VarSetItem(project, "orginLang", -57);
    VarSetItem(project, "transLang", 1087);
    TFrmCreateProject form(TFrmCreateProject::kView, project);
    form.show();
    Shoot("project_view");
    readable(&form);
  }
  {
    CVariant project = CVariant::NewMap();
    VarSetItem(project, "fdTransFontName", "Noto Sans CJK SC");
    VarSetItem(project, "tdSpaceTransMode", "minusToEmpty");
    TFinalBuildOptionForm options(project);
    options.show();
    Shoot("final_options");
    readable(&options);
    options.cbb2->showPopup();
    Shoot("final_options_font_list");
    options.cbb2->hidePopup();
  }
  {
    TFrmHelp help;
    help.show();
    Shoot("help");
    readable(&help);
  }
}

TEST_F(LookTest, TheProjectPageAndTheCloudWindows) {
  const std::string base = env_.DataDir() + "/projects";
  env_.WriteAppConfig(
      "app: {libs: {corpus_1_2: [{id: '11', name: 合同语料}, {id: '12', name: Patent Corpus}]}}\n");
  env_.WriteProjects(
      "list:\n"
      "- {id: a, name: 合同翻译项目, state: inTrans, orginLang: 2052, transLang: 1033,"
      " baseDir: '" + base + "', corpusLibs: '12',"
      " ods: [合同正文.docx, 附件一 付款条款与交付时间表.docx, readme.txt], wtds: [合同正文.docx],"
      " tds: [], fds: [],"
      " oda: [{filename: 合同正文.docx, allSentenceWordNumber: 1200, repeatSentenceWordNumber: 400,"
      " termNumber: 12, corpusNumber: 30}]}\n");
  env_.Load();
  TFrmMain frm(TFrmMainForms{});
  frm.show();
  Shoot("page_source_drafts");
  EXPECT_EQ(ClippedLabels(&frm), std::vector<std::string>());
  EXPECT_EQ(ClippedButtons(&frm), std::vector<std::string>());
  frm.TabControl1->setCurrentWidget(frm.TabItem2);
  Shoot("page_report");
  EXPECT_EQ(ClippedLabels(&frm), std::vector<std::string>());
  EXPECT_EQ(ClippedButtons(&frm), std::vector<std::string>());

  TFrmExport form(frm.CurrProjectToken()->Project);
  form.Open();
  form.show();
  form.lst1->setCurrentIndex(form.lst1->model()->index(1, 0));
  Shoot("export_signed_out");
  EXPECT_EQ(ClippedLabels(&form), std::vector<std::string>());
  EXPECT_EQ(ClippedButtons(&form), std::vector<std::string>());
  TfrmCreateCloudLibrary create(frm.CurrProjectToken()->Project);
  create.show();
  Shoot("create_cloud_library");
  EXPECT_EQ(ClippedLabels(&create), std::vector<std::string>());
  EXPECT_EQ(ClippedButtons(&create), std::vector<std::string>());
}

}  // namespace
}  // namespace quillon
