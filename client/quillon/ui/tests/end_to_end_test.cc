// The client with its real parts, offscreen: the main window and its forms
// on the real document library (libwyvrel.so), which calls the real agent
// (Tessarin in a temporary installation, in console mode), against the fake
// platform loaded with the demo account (demo/platform) as the one web site
// of the program. The library finds the agent through Wyvrel.cfg beside
// this test program, which runs from a folder of its own for that.
//
// One user's way from source drafts to the cloud: the sign-in dialog, a
// project from the project form, the demo libraries chosen and synced, the
// demo drafts (demo/drafts) added, the to-translate build with its report
// (read by xlrd), the drafts filled in by python-docx, the final build
// (Project.tmx validated by xmllint and read by translate-toolkit), and the
// corpus upload, which the agent's background sync commits to the
// platform. The builds and the upload run through the business layer and
// the library, on the project that the main window made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "client/framework/background_threads.h"
#include "client/quillon/biz/build_env.h"
#include "client/quillon/biz/fd_build.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/recording_view.h"
#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/biz/wtd_build.h"
#include "client/quillon/bridge/core_manager.h"
#include "client/quillon/ui/fra_login.h"
#include "client/quillon/ui/frm_create_project.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/tarmek_lib_list.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "platform/paths.h"
#include "tessarin/server/tests/support/temp_install.h"
#include "testing/fake_entry_store.h"
#include "testing/file_bytes.h"
#include "testing/peer_run.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon_test::ModalDriver;
using testing::ElementsAre;

template <class Form>
Form* As(QWidget* modal) {
  auto* form = dynamic_cast<Form*>(modal);
  EXPECT_NE(form, nullptr) << quillon_test::ModalText(modal).toStdString();
  return form;
}

// The texts of a list of names.
std::vector<std::string> Names(const CVariant& list) {
  std::vector<std::string> names;
  if (list.list())
    for (const CVariant& name : *list.list()) names.push_back(VarAsText(name));
  return names;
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
    // Commits are stored; the demo libraries' own pages still answer
    // their updates first.
    store_ = &fake.ServeEntries();
    install_.WriteServerConf(install_.port(), false);
    std::ofstream(install_.dir() + "/conf/config.server", std::ios::app)
        << "QV_URL=" << fake.ApiBase() << "\r\nSYNC_URL=" << fake.Url() << "/cloud/\r\n"
        << "TIMINGSYNC_ON=0\r\nMANUALSYNC_INTERVAL=2\r\nLOG_LEVEL=0\r\n";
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

  TBuildEnv Env() {
    TBuildEnv env;
    env.lib = &manager_->Lib();
    return env;
  }

  // Runs a started build to its end as the progress window does: the job,
  // then what it posted, then the completion; the texts it showed.
  template <typename Build>
  std::vector<std::string> Run(const std::shared_ptr<Build>& build, const CVariant& list) {
    std::vector<std::string> shown;
    if (!build) return {"not started"};
    quillon_test::PostedSteps steps;
    build->Executing(steps.Poster());
    steps.RunPosted();
    build->Completion(
        list, [&] { shown.push_back("succeed"); },
        [&](const std::string& text) { shown.push_back(text); });
    return shown;
  }

  // What the peer script that `variable` names prints for `args`.
  static std::string Peer(const char* variable, const std::vector<std::string>& args) {
    const char* script = std::getenv(variable);
    if (!script) return std::string(variable) + " is not set";
    std::string out;
    return ts_testing::RunPeer(script, args, &out) ? out : "peer failed: " + out;
  }

  quillon_test::WindowEnvironment env_;
  ts_testing::FakeEntryStore* store_ = nullptr;
  tessarin_test::TempInstall install_;
  TGlimmetClr host_;
  std::unique_ptr<TCoreManager> manager_;
};

TEST_F(EndToEndTest, FromSourceDraftsToTheCloudLibrary) {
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

  // The demo libraries of the pair, chosen; the demo drafts added.
  CVariant list = ProjectManager().GetList();
  CVariant project = (*list.list())[0];
  const auto libs = ParseTarmekLibList(
      manager_->Lib().GetLibList(ProjectLangPair(project).source, ProjectLangPair(project).target));
  ASSERT_TRUE(libs && libs->terms.size() == 1 && libs->corpora.size() == 1)
      << manager_->Lib().GetLibList(2, 1);
  VarSetItem(project, "termLibsSelected", true);
  VarSetItem(project, "termLibs", libs->terms[0].id);
  VarSetItem(project, "corpusLibsSelected", true);
  VarSetItem(project, "corpusLibs", libs->corpora[0].id);
  // Synced once, as a user's agent has them: a library whose local count
  // stands at the platform's is taken as complete by the build.
  for (const auto& [id, is_term] :
       {std::pair{libs->terms[0].id, true}, std::pair{libs->corpora[0].id, false}}) {
    manager_->Lib().SyncLib(id, is_term);
    EXPECT_TRUE(quillon_test::Pump(
        [&] { return manager_->Lib().GetLibLocalSyncInfo(id, is_term).Complete; }, 60s))
        << id;
  }
  const std::string ods = ProjectManager().GetProjectDir(project, "ods");
  fs::create_directories(ods);
  for (const char* name : {"Libraries.docx", "Welcome.txt"})
    fs::copy_file(std::string(TS_DEMO_DRAFTS) + "/" + name, ods + "/" + name);
  VarSetItem(project, "ods", quillon_test::Yaml("[Libraries.docx, Welcome.txt]"));

  std::string busy;
  EXPECT_EQ(Run(TWtdBuild::Start(project, busy, Env()), list), std::vector<std::string>{"succeed"});
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "inTrans");
  const std::string wtds = ProjectManager().GetProjectDir(project, "wtds");
  // The demo libraries' sentences and terms were found in the drafts.
  const std::string report = Peer("TS_REPORT_PEER", {wtds + "/" + kReportFileName});
  EXPECT_EQ(report,
            "稿件名称|总字数|重复字数|重复率|术语条数|语料条数\n"
            "Libraries.docx|46|0|0.00 %|3|3\n"
            "Welcome.txt|41|23|56.10 %|2|0\n"
            "合计：|87|23|26.44 %|5|3\n");

  // The translator fills the drafts in with python-docx; the final build.
  const std::string map = env_.ProgramDir() + "/map.json";
  ASSERT_TRUE(ts_testing::WriteBytes(map, R"({
      "Working with the libraries": "使用库",
      "The agent keeps a local copy of every library.": "代理为每个库保留一份本地副本。",
      "Matches are found in the translation memory.": "匹配结果来自翻译记忆。",
      "Every change is synchronised with the platform.": "每一处修改都会与平台同步。"})"));
  const std::string tds = ProjectManager().GetProjectDir(project, "tds");
  fs::create_directories(tds);
  for (const std::string& name : Names(VarItem(project, "wtds"))) {
    std::string out;
    EXPECT_TRUE(ts_testing::RunPeer(std::getenv("WYVREL_DOCX_TOOL"),
                                    {"fill", wtds + "/" + name, map, tds + "/" + name}, &out))
        << out;
  }
  VarSetItem(project, "tds", VarItem(project, "wtds").Clone());
  EXPECT_EQ(Run(TFdBuild::Start(project, "OnlyTarget", busy, Env()), list),
            std::vector<std::string>{"succeed"});
  EXPECT_EQ(VarAsText(VarItem(project, "state")), "complate");
  const std::string analyze = ProjectManager().GetProjectDir(project, "analyze");
  const std::string tmx =
      Peer("TS_TMX_PEER", {std::getenv("TS_TMX_DTD"), analyze + "/Project.tmx"});
  EXPECT_THAT(Names(VarItem(project, "fds")), ElementsAre("Libraries.docx", "Welcome.txt"));
  EXPECT_EQ(
      tmx,
      "[\"Working with the libraries\", \"使用库\"]\n"
      "[\"The agent keeps a local copy of every library.\", \"代理为每个库保留一份本地副本。\"]\n"
      "[\"Matches are found in the translation memory.\", \"匹配结果来自翻译记忆。\"]\n"
      "[\"Every change is synchronised with the platform.\", \"每一处修改都会与平台同步。\"]\n");

  // The pairs of Project.json into the demo sentence library; the agent's
  // background sync commits them to the platform.
  std::string pairs = ts_testing::ReadBytes(analyze + "/Project.json");
  ASSERT_EQ(pairs.rfind("\xEF\xBB\xBF", 0), 0u);
  pairs = pairs.substr(3, pairs.size() - 5);  // no mark, no CR LF
  const TLangPair pair = ProjectLangPair(project);
  EXPECT_TRUE(manager_->Lib().SaveCorpusToCloud(libs->corpora[0].id, libs->corpora[0].name, "", "",
                                                pair.source, pair.target, pairs));
  // Only the new pair: the other three came from the library.
  std::vector<std::string> committed;
  EXPECT_TRUE(quillon_test::Pump(
      [&] {
        committed.clear();
        for (const auto& e : store_->Live("demo-sentences"))
          committed.push_back(e.source + " = " + e.target);
        return !committed.empty();
      },
      60s));
  EXPECT_THAT(committed, ElementsAre("Working with the libraries = 使用库"));
}

}  // namespace
}  // namespace quillon
