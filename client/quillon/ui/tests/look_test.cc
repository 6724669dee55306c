// The windows as a user sees them: in each state, no label of a window is
// cut short. With TS_UI_SHOT_DIR set (under an X server: xvfb-run with
// QT_QPA_PLATFORM=xcb), each state is also taken as a screenshot of the
// whole screen (ImageMagick's import) into that folder, to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/frm_main.h"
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

}  // namespace
}  // namespace quillon
