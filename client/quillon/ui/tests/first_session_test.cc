// A new user's first session, through the main window and the real forms
// it opens: signing in, creating a project with an automatic number,
// renaming it (its folder follows), a refused rename, and the help page.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <memory>

#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_help.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using quillon_test::ModalDriver;
using ts_testing::ScriptedReply;

template <class Form>
Form* As(QWidget* modal) {
  auto* form = dynamic_cast<Form*>(modal);
  EXPECT_NE(form, nullptr) << quillon_test::ModalText(modal).toStdString();
  return form;
}

class FirstSessionTest : public testing::Test {
 protected:
  FirstSessionTest() {
    env_.fake().ClearRequests();
    env_.fake().SetReply("UserCenter", "login", ScriptedReply::Json(R"({"result":"true"})"));
    env_.fake().SetPathReply("/V5_0/", ScriptedReply::Json(R"({"data":[]})"));
    env_.fake().SetPathReply("/api/statistics/common/", ScriptedReply::Json("{}"));
    TFrmCreateProject::SetToday([] { return QDate(2024, 3, 5); });
  }
  ~FirstSessionTest() override { TFrmCreateProject::SetToday(nullptr); }

  // Runs `act` with the modal windows it opens answered as `script` sets
  // out; the message boxes' texts.
  static std::vector<QString> Through(const std::function<void(ModalDriver&)>& script,
                                      const std::function<void()>& act) {
    ModalDriver driver;
    script(driver);
    act();
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(driver.Unexpected().empty());
    return driver.Texts();
  }

  quillon_test::WindowEnvironment env_;
};

TEST_F(FirstSessionTest, SignInCreateRenameAndHelp) {
  env_.WriteConfig("setup: {version: 2.1.0.debug}\n");
  env_.Load();
  TFrmMain frm;
  frm.show();
  EXPECT_EQ(frm.TextUserName->text(), QString("未登录"));

  Through(
      [](ModalDriver& d) {
        d.Then([](QWidget* modal) {
          TFraLogin* login = As<TFraLogin>(modal);
          login->EdtName->setText("newuser@example.com");
          login->EdtPsd->setText("pw");
          login->BtnLogin->click();
        });
      },
      [&] { QTest::mouseClick(frm.lblUserImage, Qt::LeftButton); });
  EXPECT_EQ(frm.TextUserName->text(), QString("newuser@ex..."));
  EXPECT_EQ(env_.library().Calls().back(), "HandleAll newuser@example.com");

  Through(
      [](ModalDriver& d) {
        d.Then([](QWidget* modal) {
          TFrmCreateProject* form = As<TFrmCreateProject>(modal);
          form->chAutoProjectCode->setChecked(true);
          form->ComboBox3->setCurrentIndex(form->ComboBox3->findData(2052));
          form->ComboBox4->setCurrentIndex(form->ComboBox4->findData(1033));
          form->CornerButton5->click();
        });
      },
      [&] { frm.CornerButton1->click(); });
  ASSERT_EQ(frm.Model1()->rowCount(), 1);
  EXPECT_EQ(frm.Model1()->Row(0).name, QString("XM20240305"));
  const CVariant saved = (*ProjectManager().GetList().list())[0];
  EXPECT_EQ(VarAsText(VarItem(saved, "baseDir")), ProjectManager().GetProjectsDir());
  EXPECT_EQ(frm.CurrProjectToken()->Id, VarAsText(VarItem(saved, "id")));

  // The project's folder follows a rename; "." is refused on the form.
  const std::string projects = ProjectManager().GetProjectsDir();
  fs::create_directories(projects + "/XM20240305/原稿");
  const auto open_menu = [&] {
    frm.ListBox1->customContextMenuRequested(
        frm.ListBox1->visualRect(frm.Model1()->index(0)).center());
    frm.MenuItem1->trigger();
    frm.pm1->hide();
  };
  const std::vector<QString> said = Through(
      [](ModalDriver& d) {
        d.Then([](QWidget* modal) {
           TFrmCreateProject* form = As<TFrmCreateProject>(modal);
           EXPECT_EQ(form->edtProjectCode->text(), QString("XM20240305"));
           form->edtProjectCode->setText(".");
           form->CornerButton5->click();
           form->edtProjectCode->setText("合同翻译");
           form->CornerButton5->click();
         }).AnswerMessage();
      },
      open_menu);
  EXPECT_EQ(said, std::vector<QString>{"项目编号不能是“.”或“..”！"});
  EXPECT_EQ(frm.Model1()->Row(0).name, QString("合同翻译"));
  EXPECT_TRUE(fs::is_directory(projects + "/合同翻译/原稿"));
  EXPECT_FALSE(fs::exists(projects + "/XM20240305"));

  quillon_test::OpenedUrls opened;
  Through(
      [](ModalDriver& d) {
        d.Then([](QWidget* modal) {
          TFrmHelp* window = As<TFrmHelp>(modal);
          window->CornerButton1->click();
          window->reject();
        });
      },
      [&] { frm.CornerButton5->click(); });
  ASSERT_EQ(opened.Urls().size(), 1u);
  EXPECT_EQ(opened.Urls()[0].toString().toStdString(), ClientEndpoints().help);
}

}  // namespace
}  // namespace quillon
