// The client with its real parts, offscreen: the main window and its forms
// on the real document library (libwyvrel.so), which calls the real agent
// (Tessarin in a temporary installation, in console mode), against the fake
// platform loaded with the demo account (demo/platform) as the one web site
// of the program. The library finds the agent through Wyvrel.cfg beside
// this test program, which runs from a folder of its own for that.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "client/framework/background_threads.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/core_manager.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/paths.h"
#include "tessarin/server/tests/support/temp_install.h"
#include "testing/file_bytes.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon_test::ModalDriver;

template <class Form>
Form* As(QWidget* modal) {
  auto* form = dynamic_cast<Form*>(modal);
  EXPECT_NE(form, nullptr) << quillon_test::ModalText(modal).toStdString();
  return form;
}

// Runs `act` with the modal windows it opens answered as `script` sets out.
void Through(const std::function<void(ModalDriver&)>& script, const std::function<void()>& act) {
  ModalDriver driver;
  script(driver);
  act();
  EXPECT_TRUE(quillon_test::Pump([&] { return driver.Finished(); }, 60s));
  for (const QString& text : driver.Unexpected())
    ADD_FAILURE() << "unexpected: " << text.toStdString();
}

class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(install_.error(), "");
    auto& fake = env_.fake();
    std::string error;
    ASSERT_TRUE(ts_testing::LoadScriptFolder(TS_DEMO_PLATFORM, &fake, &error)) << error;
    install_.WriteServerConf(install_.port(), false);
    std::ofstream(install_.dir() + "/conf/config.server", std::ios::app)
        << "QV_URL=" << fake.ApiBase() << "\r\nSYNC_URL=" << fake.Url() << "/cloud/\r\n"
        << "TIMINGSYNC_ON=0\r\nLOG_LEVEL=0\r\n";
    install_.Start(install_.agent_path(), {"-c"}, install_.dir() + "/agent.out");
    ASSERT_TRUE(install_.WaitForAnswer(install_.port()));
    ASSERT_NE(install_.WaitForCheckFile().find("finish=true"), std::string::npos);

    // The library reads its settings beside the process's program, which
    // the test cannot move; the bridge loads it from the client's folder.
    ts_platform::SetExecutablePathForTesting("");
    ASSERT_TRUE(
        ts_testing::WriteBytes(ts_platform::ExecutableDir() + "/Wyvrel.cfg",
                               "[Agent]\nConfigCheck=" + install_.dir() + "/conf/config.check\n"));
    ts_platform::SetExecutablePathForTesting(env_.ProgramDir() + "/Quillon");
    const char* library = std::getenv("WYVREL_LIBRARY");
    ASSERT_TRUE(library) << "WYVREL_LIBRARY is not set: run the test through ctest";
    fs::copy_file(library, env_.ProgramDir() + "/libwyvrel.so");
    manager_ = std::make_unique<TCoreManager>(host_);
    SetWyvrelLib(&manager_->Lib());
  }

  void TearDown() override {
    // The program's background calls end before the library goes.
    quillon_test::Pump([] { return ts_client::RunningBackgroundThreads() == 0; }, 30s);
    ts_client::WaitForBackgroundThreads(5s);
    SetWyvrelLib(nullptr);
  }

  quillon_test::WindowEnvironment env_;
  tessarin_test::TempInstall install_;
  TGlimmetClr host_;
  std::unique_ptr<TCoreManager> manager_;
};

TEST_F(EndToEndTest, SignInAndCreateAProject) {
  TFrmMain frm;
  frm.show();
  ASSERT_EQ(frm.TextUserName->text(), QString("未登录"));

  Through(
      [](ModalDriver& d) {
        d.Then([](QWidget* modal) {
          TFraLogin* login = As<TFraLogin>(modal);
          login->EdtName->setText("demo");
          login->EdtPsd->setText("demo-password");
          login->BtnLogin->click();
        });
      },
      [&] { QTest::mouseClick(frm.lblUserImage, Qt::LeftButton); });
  EXPECT_EQ(frm.TextUserName->text(), QString("demo..."));
  // Both signed in on the platform: the client's account call on the API
  // endpoint, and the agent, which the library asked, on its QV_URL.
  std::vector<std::string> paths;
  for (const auto& r : env_.fake().Requests("UserCenter", "login")) paths.push_back(r.path);
  EXPECT_THAT(paths, testing::IsSupersetOf({"/V5_0/index.php", "/index.php"}));

  Through(
      [](ModalDriver& d) {
        d.Then([](QWidget* modal) {
          TFrmCreateProject* form = As<TFrmCreateProject>(modal);
          form->edtProjectCode->setText("Demo");
          form->ComboBox3->setCurrentIndex(form->ComboBox3->findData(1033));
          form->ComboBox4->setCurrentIndex(form->ComboBox4->findData(2052));
          form->CornerButton5->click();
        });
      },
      [&] { frm.CornerButton1->click(); });
  ASSERT_EQ(frm.Model1()->rowCount(), 1);
  EXPECT_EQ(frm.Model1()->Row(0).name, QString("Demo"));
  const CVariant saved = (*ProjectManager().GetList().list())[0];
  EXPECT_EQ(VarAsText(VarItem(saved, "orginLang")), "1033");
  EXPECT_EQ(VarAsText(VarItem(saved, "transLang")), "2052");
}

}  // namespace
}  // namespace quillon
