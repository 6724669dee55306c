// The main window: its lists and the current project, the sign-in text,
// creating and modifying projects, sign-out, the library manager page, the
// chrome, the exit steps, the automatic sign-in and the upgrade call.
#include "client/quillon/ui/frm_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/tests/yaml_text.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/wyvrel_access.h"
#include "testing/file_bytes.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon_test::ModalDriver;
using quillon_test::Pump;
using quillon_test::PumpFor;
using quillon_test::Yaml;
using testing::ElementsAre;
using testing::HasSubstr;

class FrmMainTest : public testing::Test {
 protected:
  FrmMainTest() { env_.fake().ClearRequests(); }

  // The main window on the files written so far; the forms it opens are
  // answered here.
  std::unique_ptr<TFrmMain> Open() {
    env_.Load();
    TFrmMainForms forms;
    forms.Logon = [this](QWidget*) {
      calls_.push_back("Logon");
      return logon_;
    };
    forms.CreateProject = [this](QWidget*) {
      calls_.push_back("CreateProject");
      return created_;
    };
    forms.ModifyProject = [this](const CVariant& project, QWidget*) {
      calls_.push_back("ModifyProject " + VarAsText(VarItem(project, "name")));
      CVariant copy = project.Clone();
      if (modify_) modify_(copy);
      return modified_null_ ? CVariant() : copy;
    };
    forms.ViewProject = [this](const CVariant& project, QWidget*) {
      calls_.push_back("ViewProject " + VarAsText(VarItem(project, "name")));
    };
    forms.Help = [this](QWidget*) { calls_.push_back("Help"); };
    return std::make_unique<TFrmMain>(forms);
  }

  static QStringList Names(const TProjectListModel* model) {
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i) names << model->Row(i).name;
    return names;
  }
  static QStringList Captions(const TProjectListModel* model) {
    QStringList captions;
    for (int i = 0; i < model->rowCount(); ++i) captions << model->Row(i).caption;
    return captions;
  }
  std::string ProjectsFile() const { return env_.DataDir() + "/projects.yaml"; }
  std::string ProjectsDir() const { return ProjectManager().GetProjectsDir(); }
  CVariant SavedList() const { return ProjectManager().GetList(); }
  static std::string ConfigUser() {
    return VarAsText(VarItem(AppConfig().Config(), {"login", "user"}));
  }

  quillon_test::WindowEnvironment env_;
  std::vector<std::string> calls_;
  bool logon_ = false;
  CVariant created_;
  std::function<void(CVariant&)> modify_;
  bool modified_null_ = false;
};

TEST_F(FrmMainTest, TheListsShowEachStateWhereItBelongsNewestFirst) {
  env_.WriteProjects(
      "list:\n"
      "- {id: a, name: A, state: noStart}\n"
      "- {id: b, name: B, state: noStart}\n"
      "- {id: c, name: C, state: inTrans}\n"
      "- {id: d, name: D, state: complate}\n"
      "- {id: e, name: E, state: shipped}\n"
      "- {id: f, name: F}\n"
      "- {name: NoId, state: noStart}\n"
      "- {id: '', name: EmptyId}\n"
      "- {id: h, name: H, state: complate}\n");
  auto frm = Open();
  EXPECT_EQ(Names(frm->Model1()), QStringList({"F", "E", "C", "B", "A"}));
  EXPECT_EQ(Captions(frm->Model1()), QStringList({"未开始", "未开始", "待译中", "未开始", "未开始"}));
  EXPECT_EQ(Names(frm->Model2()), QStringList({"H", "D"}));
  EXPECT_EQ(Captions(frm->Model2()), QStringList({"已完成", "已完成"}));
  // A row knows its place in the list.
  EXPECT_EQ(frm->Model1()->Row(0).id, "f");
  EXPECT_EQ(frm->Model1()->Row(0).index, 5);
  EXPECT_EQ(frm->Model2()->Row(0).index, 8);
  // The first project in progress is current, and marked.
  ASSERT_TRUE(frm->CurrProjectToken());
  EXPECT_EQ(frm->CurrProjectToken()->Id, "f");
  EXPECT_TRUE(frm->HasCurrProject());
  EXPECT_TRUE(frm->Model1()->Row(0).selected);
  EXPECT_FALSE(frm->Model1()->Row(1).selected);
  // And its page shows.
  EXPECT_TRUE(frm->TabControl1->isVisibleTo(frm.get()));
}

TEST_F(FrmMainTest, SelectingAnItemOfEitherListMakesItCurrent) {
  env_.WriteProjects(
      "list:\n- {id: a, name: A}\n- {id: b, name: B}\n- {id: d, name: D, state: complate}\n");
  auto frm = Open();
  int refreshes = 0;
  frm->SetProjectPageRefresh([&] { ++refreshes; });
  frm->ListBox2->setCurrentIndex(frm->Model2()->index(0));
  EXPECT_EQ(frm->CurrProjectToken()->Id, "d");
  EXPECT_EQ(VarAsText(VarItem(frm->CurrProjectToken()->Project, "name")), "D");
  EXPECT_TRUE(frm->Model2()->Row(0).selected);
  EXPECT_FALSE(frm->Model1()->Row(0).selected);
  EXPECT_EQ(refreshes, 1);
  // A click on B, still selected in its own list but no longer current.
  frm->ListBox1->clicked(frm->Model1()->index(0));
  EXPECT_EQ(frm->CurrProjectToken()->Id, "b");
  EXPECT_EQ(refreshes, 2);
  // A click on the current project changes nothing.
  frm->ListBox1->clicked(frm->Model1()->index(0));
  EXPECT_EQ(refreshes, 2);
}

TEST_F(FrmMainTest, ATokenIsCheckedAgainstTheList) {
  env_.WriteProjects("list:\n- {id: a, name: A}\n- {id: b, name: B}\n- {name: C}\n");
  auto frm = Open();
  struct Case {
    const char* id;
    int index;
    bool ok;
    const char* checked_id;
    int checked_index;
  };
  const Case cases[] = {
      {"b", 1, true, "b", 1},   // as listed
      {"b", 0, true, "b", 1},   // a stale index: found by id
      {"a", -1, true, "a", 0},  // no index
      {"", 1, true, "b", 1},    // no id: the entry at the index
      {"", -1, false, "", -1},
      {"z", 0, false, "z", 0},  // no such project
      {"a", 9, true, "a", 0},
      {"", 2, true, "", 2},     // the entry holds no id
  };
  for (const Case& c : cases) {
    IProjectToken token = TProjectToken::CreateByIndex(c.id, c.index);
    EXPECT_EQ(frm->CheckProjectToken(token), c.ok) << c.id << "@" << c.index;
    EXPECT_EQ(token->Id, c.checked_id) << c.id << "@" << c.index;
    EXPECT_EQ(token->Index, c.checked_index) << c.id << "@" << c.index;
    EXPECT_EQ(token->Project.IsMap(), c.ok) << c.id << "@" << c.index;
  }
  // The token's project is the list's entry itself.
  IProjectToken token = TProjectToken::Create("a");
  ASSERT_TRUE(frm->CheckProjectToken(token));
  EXPECT_TRUE(token->Project.SameObject((*frm->ProjectList().list())[0]));

  frm->Ctrl_SelectProject(TProjectToken::Create("z"));
  EXPECT_EQ(frm->CurrProjectToken()->Id, "");
  EXPECT_EQ(frm->CurrProjectToken()->Index, -1);
  EXPECT_FALSE(frm->HasCurrProject());
  frm->Ctrl_SelectProject(nullptr);
  EXPECT_FALSE(frm->HasCurrProject());
}

TEST_F(FrmMainTest, SelectingAProjectWithOneSourceDraftSwitchesMergingOffAndSaves) {
  env_.WriteProjects(
      "keep: me\n"
      "list:\n"
      "- {id: a, name: A, wtd_merge: true, ods: [one.docx, two.docx]}\n"
      "- {id: b, name: B, wtd_merge: true, ods: [one.docx]}\n");
  auto frm = Open();  // B, the newest, is current
  EXPECT_FALSE(VarAsBool(VarItem((*SavedList().list())[1], "wtd_merge")));
  EXPECT_TRUE(VarAsBool(VarItem((*SavedList().list())[0], "wtd_merge")));
  EXPECT_THAT(ts_testing::ReadBytes(ProjectsFile()), HasSubstr("keep: me"));
  frm->ListBox1->setCurrentIndex(frm->Model1()->index(1));
  EXPECT_TRUE(VarAsBool(VarItem((*SavedList().list())[0], "wtd_merge")));
}

TEST_F(FrmMainTest, TheSignInTextShowsTenCharactersAndTheVersion) {
  struct Case {
    const char* config;
    const char* name;
    const char* version;
  };
  const Case cases[] = {
      {"setup: {version: 2.1.0}\n", "未登录", "版本：2.1.0"},
      {"app: {}\n", "未登录", ""},
      {"login: {user: bob}\n", "bob...", ""},  // 3
      {"login: {user: alice@example.}\n", "alice@exam...", ""},  // 14
      {"login: {user: 张三李四王五赵六孙七周八}\n", "张三李四王五赵六孙七...", ""},
      {"login: {user: '𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇𠀈𠀉𠀊𠀋'}\n", "𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇𠀈𠀉...", ""},
  };
  for (const Case& c : cases) {
    env_.WriteConfig(std::string("setup: {version: ''}\n") + c.config);
    auto frm = Open();
    EXPECT_EQ(frm->TextUserName->text(), QString(c.name)) << c.config;
    EXPECT_EQ(frm->txt3->text(), QString(c.version)) << c.config;
    EXPECT_EQ(frm->Text1->text(), QString("Quillon"));
  }
}

TEST_F(FrmMainTest, ACreatedProjectIsAppendedSavedSentAndCurrent) {
  env_.WriteProjects("list:\n- {id: a, name: A}\n");
  env_.WriteConfig("login: {user: alice}\n");
  env_.fake().SetPathReply("/api/statistics/common/", ts_testing::ScriptedReply::Json("{}"));
  auto frm = Open();
  created_ = Yaml(
      "{id: '{N}', name: XM1, state: noStart, orginLang: 2052, transLang: 1033, "
      "termLibsSelected: true}");
  frm->CornerButton1->click();
  EXPECT_THAT(calls_, ElementsAre("CreateProject"));
  const CVariant saved = SavedList();
  ASSERT_EQ(saved.list()->size(), 2u);
  EXPECT_EQ(VarAsText(VarItem((*saved.list())[1], "name")), "XM1");
  EXPECT_EQ(Names(frm->Model1()), QStringList({"XM1", "A"}));
  EXPECT_EQ(frm->CurrProjectToken()->Id, "{N}");

  ASSERT_TRUE(env_.fake().WaitForRequests(1, 10s));
  ASSERT_TRUE(Pump([] { return ts_client::RunningBackgroundThreads() == 0; }));
  const ts_testing::RecordedRequest sent = env_.fake().Requests().back();
  EXPECT_EQ(sent.path, "/api/statistics/common/");
  EXPECT_EQ(sent.Field("Opt"), "Create_xm");
  EXPECT_EQ(sent.Field("xm"), "XM1");
  EXPECT_EQ(sent.Field("LogonUserName"), "alice");
  EXPECT_EQ(sent.Field("Language"), "简体中文 - 英文");
  EXPECT_EQ(sent.Field("useTerm"), "1");
  EXPECT_EQ(sent.Field("useSent"), "0");

  // A form closed without a project changes nothing.
  const std::string before = ts_testing::ReadBytes(ProjectsFile());
  created_ = CVariant();
  frm->CornerButton1->click();
  EXPECT_EQ(ts_testing::ReadBytes(ProjectsFile()), before);
  EXPECT_EQ(Names(frm->Model1()), QStringList({"XM1", "A"}));
  EXPECT_EQ(env_.fake().Requests().size(), 1u);
}

class FrmMainModifyTest : public FrmMainTest {
 protected:
  void SetUp() override {
    env_.WriteProjects(
        "list:\n- {id: a, name: Alpha, state: noStart, orginLang: 2052, zjtds: {x.docx: {state: 1}}}\n"
        "- {id: d, name: Done, state: complate}\n");
    env_.Load();
    fs::create_directories(ProjectsDir() + "/Alpha/原稿");
    ts_testing::WriteBytes(ProjectsDir() + "/Alpha/原稿/a.txt", "draft");
  }

  // Opens pm1 on the first item of ListBox1 and chooses "修改".
  void Modify(TFrmMain& frm) {
    frm.ListBox1->customContextMenuRequested(frm.ListBox1->visualRect(frm.Model1()->index(0)).center());
    frm.MenuItem1->trigger();
    frm.pm1->hide();
  }
};

TEST_F(FrmMainModifyTest, ARenameMovesTheFolderAlsoWhenOnlyTheCaseChanges) {
  for (const char* name : {"Beta", "beta", "Alpha"}) {
    auto frm = Open();
    const std::string old_name = frm->Model1()->Row(0).name.toStdString();
    modify_ = [name](CVariant& p) {
      VarSetItem(p, "name", name);
      VarSetItem(p, "transLang", 1033);
      VarSetItem(p, "zjtds", Yaml("{y.docx: {state: 2}}"));
    };
    Modify(*frm);
    EXPECT_EQ(calls_.back(), "ModifyProject " + old_name);
    EXPECT_EQ(ts_testing::ReadBytes(ProjectsDir() + "/" + name + "/原稿/a.txt"), "draft") << name;
    if (old_name != name) {
      EXPECT_FALSE(fs::exists(ProjectsDir() + "/" + old_name)) << name;
    }
    const CVariant saved = (*SavedList().list())[0];
    EXPECT_EQ(VarAsText(VarItem(saved, "name")), name);
    EXPECT_EQ(VarAsInt(VarItem(saved, "orginLang")), 2052);
    EXPECT_EQ(VarAsInt(VarItem(saved, "transLang")), 1033);
    EXPECT_EQ(VarItem(saved, "zjtds"), Yaml("{x.docx: {state: 1}, y.docx: {state: 2}}"));
    EXPECT_EQ(frm->Model1()->Row(0).name, QString(name));
  }
}

TEST_F(FrmMainTest, AModifiedProjectStaysCurrentWhereverItIsListed) {
  env_.WriteProjects("list:\n- {id: a, name: A}\n- {id: b, name: B}\n");
  auto frm = Open();
  ASSERT_EQ(Names(frm->Model1()), QStringList({"B", "A"}));
  modify_ = [](CVariant& p) { VarSetItem(p, "name", "A2"); };
  frm->ListBox1->customContextMenuRequested(frm->ListBox1->visualRect(frm->Model1()->index(1)).center());
  frm->MenuItem1->trigger();
  frm->pm1->hide();
  EXPECT_THAT(calls_, ElementsAre("ModifyProject A"));
  EXPECT_EQ(Names(frm->Model1()), QStringList({"B", "A2"}));
  ASSERT_TRUE(frm->CurrProjectToken());
  EXPECT_EQ(frm->CurrProjectToken()->Id, "a");
  EXPECT_EQ(VarAsText(VarItem(frm->CurrProjectToken()->Project, "name")), "A2");
  EXPECT_TRUE(frm->Model1()->Row(1).selected);
  EXPECT_FALSE(frm->Model1()->Row(0).selected);
}

TEST_F(FrmMainModifyTest, ARenameOntoATakenPathIsRefusedAndNothingMoves) {
  fs::create_directories(ProjectsDir() + "/Beta");
  ts_testing::WriteBytes(ProjectsDir() + "/Beta/theirs.txt", "theirs");
  const std::string before = ts_testing::ReadBytes(ProjectsFile());
  auto frm = Open();
  modify_ = [](CVariant& p) { VarSetItem(p, "name", "Beta"); };
  ModalDriver driver;
  driver.AnswerMessage();
  Modify(*frm);
  EXPECT_TRUE(driver.Finished());
  EXPECT_THAT(driver.Texts(),
              ElementsAre(QString::fromStdString("目标文件夹已存在：" + ProjectsDir() + "/Beta")));
  EXPECT_EQ(ts_testing::ReadBytes(ProjectsDir() + "/Alpha/原稿/a.txt"), "draft");
  EXPECT_EQ(ts_testing::ReadBytes(ProjectsDir() + "/Beta/theirs.txt"), "theirs");
  EXPECT_EQ(ts_testing::ReadBytes(ProjectsFile()), before);
  EXPECT_EQ(Names(frm->Model1()), QStringList({"Alpha"}));
}

TEST_F(FrmMainModifyTest, ACompletedProjectIsViewedAndAClosedFormChangesNothing) {
  auto frm = Open();
  frm->CheckBox3->setChecked(false);
  frm->ListBox2->customContextMenuRequested(frm->ListBox2->visualRect(frm->Model2()->index(0)).center());
  frm->MenuItem1->trigger();
  frm->pm1->hide();
  EXPECT_THAT(calls_, ElementsAre("ViewProject Done"));

  const std::string before = ts_testing::ReadBytes(ProjectsFile());
  modified_null_ = true;
  modify_ = [](CVariant& p) { VarSetItem(p, "name", "Beta"); };
  Modify(*frm);
  EXPECT_THAT(calls_, ElementsAre("ViewProject Done", "ModifyProject Alpha"));
  EXPECT_EQ(ts_testing::ReadBytes(ProjectsFile()), before);
  EXPECT_TRUE(fs::exists(ProjectsDir() + "/Alpha/原稿/a.txt"));

  // A menu opened on no item acts on nothing.
  calls_.clear();
  frm->ListBox1->clearSelection();
  frm->ListBox1->customContextMenuRequested(QPoint(5, 200));
  frm->MenuItem1->trigger();
  frm->pm1->hide();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(FrmMainTest, SignOutForgetsThisRunOnlyAndTheNextStartSignsInAgain) {
  env_.WriteAppConfig("login: {user: alice, password: secret, autoLogon: true, save: true}\n");
  env_.library().signed_in = true;
  {
    auto frm = Open();
    ASSERT_TRUE(Pump([&] { return frm->TextUserName->text() == QString("alice..."); }));
    const std::string before = env_.AppConfigBytes();
    frm->btnLogout->trigger();
    EXPECT_EQ(frm->TextUserName->text(), QString("未登录"));
    EXPECT_EQ(AppConfig().Config().map()->Find("login"), nullptr);
    EXPECT_EQ(env_.AppConfigBytes(), before);
  }
  auto frm = Open();
  EXPECT_TRUE(Pump([&] { return frm->TextUserName->text() == QString("alice..."); }));
  EXPECT_THAT(env_.library().Calls(), ElementsAre("HandleAll alice", "TriggerSync", "HandleAll alice"));
}

TEST_F(FrmMainTest, TheAutomaticSignInTakesOnlyATrueAnswer) {
  struct Case {
    const char* app_config;
    int answer;  // 1 true, 0 false, -1 an error
    const char* user;
    bool logged;
  };
  const Case cases[] = {
      {"login: {user: alice, password: pw, autoLogon: true}\n", 1, "alice", false},
      {"login: {user: alice, password: pw, autoLogon: true}\n", 0, "", false},
      {"login: {user: alice, password: pw, autoLogon: true}\n", -1, "", true},
      {"login: {user: alice, password: pw, autoLogon: false}\n", 1, "", false},
      {"app: {}\n", 1, "", false},
  };
  for (const Case& c : cases) {
    env_.WriteAppConfig(c.app_config);
    std::atomic<int> calls{0};
    std::string password;
    env_.library().handle_all = [&](const std::string&, const std::string& pw, bool* ok) {
      password = pw;
      ++calls;
      if (c.answer < 0) return WyvrelStatus{wyvrel::kInternal, "agent down"};
      *ok = c.answer == 1;
      return WyvrelStatus{};
    };
    testing::internal::CaptureStderr();
    {
      auto frm = Open();
      ASSERT_TRUE(Pump([] { return ts_client::RunningBackgroundThreads() == 0; }));
      PumpFor(50ms);
      EXPECT_EQ(ConfigUser(), c.user) << c.app_config << c.answer;
      EXPECT_EQ(frm->TextUserName->text(),
                *c.user ? QString(c.user) + "..." : QString("未登录"));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const bool asked = std::string(c.app_config).find("autoLogon: true") != std::string::npos;
    EXPECT_EQ(calls.load(), asked ? 1 : 0) << c.app_config;
    if (asked) {
      EXPECT_EQ(password, "pw");
    }
    EXPECT_EQ(log.find("TarmekYorvat HandleAll 失败：") != std::string::npos, c.logged) << log;
    if (c.logged) {
      EXPECT_THAT(log, HasSubstr(", agent down"));
    }
  }
}

TEST_F(FrmMainTest, AnAutomaticSignInThatEndsAfterTheWindowChangesNothing) {
  env_.WriteAppConfig("login: {user: alice, password: pw, autoLogon: true}\n");
  std::atomic<bool> release{false}, started{false};
  env_.library().handle_all = [&](const std::string&, const std::string&, bool* ok) {
    started = true;
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(5ms);
    *ok = true;
    return WyvrelStatus{};
  };
  {
    auto frm = Open();
    ASSERT_TRUE(Pump([&] { return started.load(); }));
    // A save while the sign-in runs: the thread reads nothing of the maps.
    VarSetItem(VarPath(AppConfig().AppDataConfig(), {"login"}), "user", "bob");
    AppConfig().SaveAppData();
  }
  release = true;
  ASSERT_TRUE(Pump([] { return ts_client::RunningBackgroundThreads() == 0; }));
  PumpFor(50ms);
  EXPECT_EQ(ConfigUser(), "");
}

TEST_F(FrmMainTest, TheUserNameOpensTheSignInOrTheAccountPopUp) {
  auto frm = Open();
  frm->show();
  logon_ = false;
  QTest::mouseClick(frm->TextUserName, Qt::LeftButton);
  EXPECT_THAT(calls_, ElementsAre("Logon"));
  EXPECT_EQ(frm->TextUserName->text(), QString("未登录"));

  // The dialog signed the user in: the display follows.
  logon_ = true;
  QTest::mouseClick(frm->lblUserImage, Qt::LeftButton);
  EXPECT_EQ(frm->TextUserName->text(), QString("未登录"));  // nobody set login.user
  VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", "carol");
  QTest::mouseClick(frm->lblUserImage, Qt::LeftButton);
  EXPECT_THAT(calls_, ElementsAre("Logon", "Logon"));
  EXPECT_TRUE(frm->PopupUserInfo->isVisible());
  frm->PopupUserInfo->hide();
  MainWindowUpdateLogonInfo();
  EXPECT_EQ(frm->TextUserName->text(), QString("carol..."));

  frm->CornerButton5->click();
  EXPECT_THAT(calls_, ElementsAre("Logon", "Logon", "Help"));
}

TEST_F(FrmMainTest, TheLibraryManagerOpensWithTheUserCentresTokenPair) {
  env_.WriteAppConfig("login: {user: 'a&b', password: 'p w', autoLogon: false}\n");
  struct Case {
    bool served;
    const char* query;
  };
  const Case cases[] = {
      {true, "stoken=s%261%3D&sid=d%202&appid=qv"},
      {false, "stoken=s%261%3D&sid=d%202&appid=qv"},  // a failure keeps the pair
  };
  auto frm = Open();
  frm->show();
  for (const Case& c : cases) {
    auto& fake = env_.fake();
    if (c.served) {
      fake.SetPathReply("/uc/V2_0/user/login/",
                        ts_testing::ScriptedReply::Json(R"({"result":true,"token":"T"})"));
      fake.SetPathReply("/uc/V2_0/user/getAccessToken/",
                        ts_testing::ScriptedReply::Json(
                            R"({"result":true,"stoken":"s&1=","sid":"d 2"})"));
    } else {
      fake.SetPathReply("/uc/V2_0/user/login/", ts_testing::ScriptedReply::Status(500));
    }
    fake.ClearRequests();
    quillon_test::OpenedUrls opened;
    MainWindowManageMyLib();
    ASSERT_EQ(opened.Urls().size(), 1u);
    EXPECT_EQ(opened.Urls()[0].toString(QUrl::FullyEncoded).toStdString(),
              fake.Url() + "/web/V5_0/index.php?app=qv#/corpus?" + c.query);
    const auto requests = fake.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].query.at("username"), "a&b");
    EXPECT_EQ(requests[0].query.at("password"), "p w");
  }
  EXPECT_FALSE(frm->PopupUserInfo->isVisible());
}

TEST_F(FrmMainTest, TheChromeMaximisesToTheWorkAreaCollapsesAndCloses) {
  auto frm = Open();
  frm->show();
  ASSERT_TRUE(Pump([&] { return frm->isVisible(); }));
  const QRect normal = frm->geometry();
  EXPECT_EQ(normal.size(), QSize(910, 610));
  EXPECT_EQ(frm->Rectangle1->OuterMargin(), 5);

  frm->CheckBox1->click();
  EXPECT_EQ(frm->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
  EXPECT_EQ(frm->Rectangle1->OuterMargin(), 0);
  frm->CheckBox1->click();
  EXPECT_EQ(frm->geometry(), normal);
  EXPECT_EQ(frm->Rectangle1->OuterMargin(), 5);

  EXPECT_TRUE(frm->CheckBox3->isChecked());
  EXPECT_EQ(frm->Layout24->height(), 34);
  frm->CheckBox3->click();
  EXPECT_EQ(frm->Layout24->height(), 200);

  EXPECT_EQ(MainWindow(), frm.get());
  frm->BtnClose->click();
  EXPECT_FALSE(frm->isVisible());
}

TEST_F(FrmMainTest, TheExitTriggersTheLibrarySyncUnlessTheSettingsSayNo) {
  struct Case {
    const char* config;
    bool sync;
  };
  const Case cases[] = {
      {"app: {noTriggerSync: true}\n", false},
      {"app: {noTriggerSync: false}\n", true},
      {"setup: {version: ''}\n", true},
  };
  for (const Case& c : cases) {
    env_.WriteConfig(c.config);
    quillon_test::ScriptedLibrary library;
    TWyvrelLib lib(&library);
    auto frm = Open();
    SetWyvrelLib(&lib);
    testing::internal::CaptureStderr();
    frm.reset();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(library.Calls().size(), c.sync ? 1u : 0u) << c.config;
    EXPECT_THAT(log, HasSubstr("主窗体销毁开始：("));
    EXPECT_THAT(log, HasSubstr("主窗体销毁完成：("));
    EXPECT_EQ(MainWindow(), nullptr);
  }
}

}  // namespace
}  // namespace quillon
