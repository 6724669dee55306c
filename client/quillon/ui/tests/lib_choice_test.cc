// The library choice and its picker: what they show of the project and the
// cache, what they store, the refresh of the cache, and what saving asks of
// the document library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "client/framework/background_threads.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/create_project_popup_form.h"
#include "client/quillon/ui/frm_select_project_lib.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/tarmek_lib_list.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/wyvrel_access.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using quillon_test::ModalDriver;
using quillon_test::Pump;
using testing::ElementsAre;
using testing::IsEmpty;

// The scripted library whose list call waits, bounded, until it is let go,
// and may fail.
class GatedLibrary : public quillon_test::ScriptedLibrary {
 public:
  bool fail_list = false;

  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

  WyvrelStatus GetLibList(int32_t s, int32_t t, std::string* libs) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      opened_.wait_for(lock, 10s, [this] { return open_; });
    }
    const WyvrelStatus status = ScriptedLibrary::GetLibList(s, t, libs);
    if (fail_list) return {wyvrel::kInternal, "no list"};
    return status;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = true;
};

// Four term and two corpus libraries of Chinese to English (1 to 2), one of
// the reversed pair.
const char kCache[] =
    "app:\n"
    "  libs:\n"
    "    term_1_2:\n"
    "      - {id: T1, name: 法律术语}\n"
    "      - {id: T2, name: Medical Terms}\n"
    "      - {id: T3, name: 医学术语 MEDICINE}\n"
    "      - {id: T4, name: 机械}\n"
    "    corpus_1_2:\n"
    "      - {id: C1, name: 合同语料}\n"
    "      - {id: C2, name: Patent Corpus}\n"
    "    term_2_1:\n"
    "      - {id: X1, name: 反向}\n";

class LibChoiceTest : public testing::Test {
 protected:
  LibChoiceTest() {
    SetWyvrelLib(&lib_);
    env_.WriteAppConfig(kCache);
    env_.Load();
  }
  ~LibChoiceTest() override {
    library_.Release();
    SetMainWindow(nullptr, nullptr, nullptr);
  }

  static void SignIn(const std::string& user) {
    VarSetItem(VarPath(AppConfig().Config(), {"login"}), "user", user);
  }

  // Chinese to English, with the items given.
  static CVariant Project(std::initializer_list<std::pair<const char*, CVariant>> items = {}) {
    CVariant project = CVariant::NewMap();
    VarSetItem(project, "orginLang", 2052);
    VarSetItem(project, "transLang", 1033);
    for (const auto& [key, value] : items) VarSetItem(project, key, value);
    return project;
  }

  // The picker's rows as "id+" (checked) and "id-", in order.
  static std::string Rows(const TCreateProjectPopupForm& form) {
    std::string rows;
    for (const TLibCheckModel::Item& item : form.Items()->Items())
      rows += (rows.empty() ? "" : " ") + item.id.toStdString() + (item.checked ? "+" : "-");
    return rows;
  }

  static void Tick(TCreateProjectPopupForm& form, const QString& id, bool checked) {
    TLibCheckModel* model = form.Items();
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row);
      if (index.data(TLibCheckModel::kIdRole).toString() == id)
        model->setData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
  }

  static std::vector<TTarmekLib> ListOf(const CVariant& list) {
    std::vector<TTarmekLib> libs;
    VarForEach(list, [&](const CVariant& entry) {
      libs.push_back({VarAsText(VarItem(entry, "id")), VarAsText(VarItem(entry, "name"))});
    });
    return libs;
  }

  // The cache as AppConfig.yaml holds it, read anew.
  std::vector<TTarmekLib> SavedCache(const char* key) const {
    TAppConfig saved(env_.ProgramDir(), env_.DataDir());
    saved.Load();
    return ListOf(VarItem(saved.AppDataConfig(), {"app", "libs", key}));
  }

  // Every background job has ended, its completion run.
  static bool JobsDone() {
    return Pump([] { return ts_client::RunningBackgroundThreads() == 0; });
  }

  std::vector<std::string> LibraryCalls(const char* prefix) const {
    std::vector<std::string> calls;
    for (const std::string& call : library_.Calls())
      if (call.rfind(prefix, 0) == 0) calls.push_back(call);
    return calls;
  }

  GatedLibrary library_;
  TWyvrelLib lib_{&library_};
  quillon_test::WindowEnvironment env_;  // after the library: it waits for the jobs first
};

TEST_F(LibChoiceTest, OpeningShowsTheAccountAndOnlyTheSignedInUsersChoice) {
  struct Case {
    const char* signed_in;
    const char* chosen_by;
    bool shown;
  };
  const Case cases[] = {
      {"alice", "alice", true},
      {"alice", "bob", false},  // another user's choice: unchecked, no names
      {"", "alice", false},
      {"", "", true},  // chosen while signed out, seen while signed out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signed_in) + " / " + c.chosen_by);
    SignIn(c.signed_in);
    CVariant project = Project({{"user", c.chosen_by},
                                {"termLibsTitle", "法律术语, 机械"},
                                {"corpusLibsTitle", "合同语料"},
                                {"termLibsSelected", true},
                                {"corpusLibsSelected", true}});
    TFrmSelectProjectLib form(project);
    EXPECT_EQ(form.Edit4->text(), c.shown ? QString("法律术语, 机械") : QString());
    EXPECT_EQ(form.Edit3->text(), c.shown ? QString("合同语料") : QString());
    EXPECT_EQ(form.CheckBox2->isChecked(), c.shown);
    EXPECT_EQ(form.CheckBox1->isChecked(), c.shown);

    const bool signed_in = *c.signed_in != '\0';
    EXPECT_EQ(form.LayoutMyLibraryManage->isHidden(), !signed_in);
    EXPECT_EQ(form.btnSelectTermLib->isEnabled(), signed_in);
    EXPECT_EQ(form.btnSelectCorpusLib->isEnabled(), signed_in);
    EXPECT_EQ(form.LoginOffered(), !signed_in);
    EXPECT_EQ(form.btnLogin->text(), signed_in ? QString(c.signed_in) : QString("登录"));
    EXPECT_EQ(form.btnLogin->icon().isNull(), signed_in);
  }
}

TEST_F(LibChoiceTest, AFailedSignInSaysLoginAsTheFormDidAndKeepsThePicksOff) {
  int updates = 0;
  QWidget main;
  SetMainWindow(
      &main, [&] { ++updates; }, nullptr);
  CVariant project = Project();
  TFrmSelectProjectLib form(project);
  // Whatever the sign-in dialog shows is closed unanswered.
  ModalDriver driver;
  form.btnLogin->click();
  EXPECT_EQ(form.btnLogin->text(), QString("登陆"));
  EXPECT_FALSE(form.btnLogin->icon().isNull());
  EXPECT_TRUE(form.LoginOffered());
  EXPECT_FALSE(form.btnSelectTermLib->isEnabled());
  EXPECT_FALSE(form.btnSelectCorpusLib->isEnabled());
  EXPECT_EQ(updates, 1);

  SignIn("alice");
  TFrmSelectProjectLib signed_in(project);
  signed_in.btnLogin->click();  // shows the user: does nothing
  EXPECT_EQ(signed_in.btnLogin->text(), QString("alice"));
  EXPECT_EQ(updates, 1);
}

TEST_F(LibChoiceTest, TheManagerLinkOpensTheMainWindowsLibraryPage) {
  int opened = 0;
  QWidget main;
  SetMainWindow(&main, nullptr, [&] { ++opened; });
  SignIn("alice");
  CVariant project = Project();
  TFrmSelectProjectLib form(project);
  QTest::mouseClick(form.Text2, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
}

TEST_F(LibChoiceTest, ThePickerListsTheChosenFirstCheckedThenTheOthersThatMatch) {
  struct Case {
    const char* mode_ids;  // the project's termLibs or corpusLibs
    int mode;
    const char* search;
    const char* rows;
  };
  const Case cases[] = {
      {"T3,T1", TCreateProjectPopupForm::kTermLibs, "", "T1+ T3+ T2- T4-"},
      {"T1, T3", TCreateProjectPopupForm::kTermLibs, "", "T1+ T3+ T2- T4-"},  // a blank after ","
      {" ,T2,,", TCreateProjectPopupForm::kTermLibs, "", "T2+ T1- T3- T4-"},
      {"T4", TCreateProjectPopupForm::kTermLibs, "medic", "T4+ T2- T3-"},    // any case
      {"T4", TCreateProjectPopupForm::kTermLibs, "  术语 ", "T4+ T1- T3-"},  // trimmed
      {"T1", TCreateProjectPopupForm::kTermLibs, "无此库", "T1+"},           // the chosen stay
      {"T9", TCreateProjectPopupForm::kTermLibs, "", "T1- T2- T3- T4-"},     // gone from the cache
      {"C2", TCreateProjectPopupForm::kCorpusLibs, "", "C2+ C1-"},
      {"", TCreateProjectPopupForm::kCorpusLibs, "patent", "C2-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode_ids) + " / " + c.search);
    CVariant project = Project(
        {{c.mode == TCreateProjectPopupForm::kTermLibs ? "termLibs" : "corpusLibs", c.mode_ids}});
    TCreateProjectPopupForm form(project, c.mode);
    form.Fill();
    form.edt1->setText(QString::fromUtf8(c.search));
    EXPECT_EQ(Rows(form), c.rows);
  }
}

TEST_F(LibChoiceTest, ThePickerShowsNothingWithoutACacheForThePair) {
  const char* const caches[] = {
      "",                                                   // no cache
      "app: {libs: {term_1_2: 机械}}\n",                    // no list
      "app: {libs: {term_1_2: [机械, {name: 无编号}]}}\n",  // entries without an id
  };
  for (const char* cache : caches) {
    SCOPED_TRACE(cache);
    env_.WriteAppConfig(cache);
    env_.Load();
    CVariant project = Project({{"termLibs", "T1"}});
    TCreateProjectPopupForm form(project, TCreateProjectPopupForm::kTermLibs);
    form.Fill();
    EXPECT_EQ(Rows(form), "");
  }
  // Only the project's own pair, in its order.
  env_.WriteAppConfig(kCache);
  env_.Load();
  CVariant reversed = Project({{"orginLang", 1033}, {"transLang", 2052}});
  TCreateProjectPopupForm form(reversed, TCreateProjectPopupForm::kTermLibs);
  form.Fill();
  EXPECT_EQ(Rows(form), "X1-");
}

TEST_F(LibChoiceTest, TheSearchButtonSearchesAsTypingDoes) {
  CVariant project = Project();
  TCreateProjectPopupForm form(project, TCreateProjectPopupForm::kTermLibs);
  form.Fill();
  form.edt1->blockSignals(true);
  form.edt1->setText(" 机械 ");
  form.edt1->blockSignals(false);
  EXPECT_EQ(Rows(form), "T1- T2- T3- T4-");
  QAction* button = form.edt1->findChild<QAction*>("SearchButton");
  ASSERT_NE(button, nullptr);
  button->trigger();
  EXPECT_EQ(form.Filter(), QString("机械"));
  EXPECT_EQ(Rows(form), "T4-");
}

TEST_F(LibChoiceTest, AClickAnywhereOnARowOrSpaceTicksIt) {
  CVariant project = Project({{"termLibs", "T1"}});
  TCreateProjectPopupForm form(project, TCreateProjectPopupForm::kTermLibs);
  form.Fill();
  form.show();
  ASSERT_TRUE(Pump([&] { return form.isVisible(); }));
  QWidget* rows = form.lst1->viewport();
  const QRect second = form.lst1->visualRect(form.Items()->index(1));
  EXPECT_EQ(second.height(), TLibItemDelegate::kRowHeight);
  QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(second.right() - 10, second.center().y()));
  EXPECT_EQ(Rows(form), "T1+ T2+ T3- T4-");
  QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(20, second.center().y()));  // on the box
  EXPECT_EQ(Rows(form), "T1+ T2- T3- T4-");
  form.lst1->setCurrentIndex(form.Items()->index(0));
  QTest::keyClick(form.lst1, Qt::Key_Space);
  EXPECT_EQ(Rows(form), "T1- T2- T3- T4-");
}

TEST_F(LibChoiceTest, TicksOutliveASearch) {
  CVariant project = Project({{"termLibs", "T1"}});
  TCreateProjectPopupForm form(project, TCreateProjectPopupForm::kTermLibs);
  form.Fill();
  Tick(form, "T4", true);
  Tick(form, "T1", false);
  form.edt1->setText("medic");
  EXPECT_EQ(Rows(form), "T4+ T2- T3-");
  form.edt1->clear();
  EXPECT_EQ(Rows(form), "T4+ T1- T2- T3-");
  EXPECT_EQ(VarAsText(VarItem(project, "termLibs")), "T1");  // nothing stored yet
}

TEST_F(LibChoiceTest, OkStoresTheCheckedInListOrderAndCancelStoresNothing) {
  struct Case {
    int mode;
    bool ok;
    const char* ids_key;
    const char* ids;
    const char* title_key;
    const char* titles;
  };
  const Case cases[] = {
      {TCreateProjectPopupForm::kTermLibs, true, "termLibs", "T2,T1", "termLibsTitle",
       "Medical Terms, 法律术语"},
      {TCreateProjectPopupForm::kCorpusLibs, true, "corpusLibs", "C1,C2", "corpusLibsTitle",
       "合同语料, Patent Corpus"},
      {TCreateProjectPopupForm::kTermLibs, false, "termLibs", "T2", "termLibsTitle", "旧"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids_key + std::string(c.ok ? " ok" : " cancel"));
    CVariant project = Project({{c.ids_key, "T2"}, {c.title_key, "旧"}});
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* form = static_cast<TCreateProjectPopupForm*>(modal);
      EXPECT_EQ(form->Mode(), c.mode);
      // Stored in the list's order, the chosen first, not in the ticking order.
      for (const char* id : {"C2", "T2", "T1", "C1"}) Tick(*form, id, true);
      (c.ok ? form->CornerButton6 : form->CornerButton7)->click();
    });
    EXPECT_EQ(TCreateProjectPopupForm::DoPopup(project, c.mode), c.ok);
    EXPECT_TRUE(driver.Finished());
    EXPECT_THAT(driver.Unexpected(), IsEmpty());
    EXPECT_EQ(VarAsText(VarItem(project, c.ids_key)), c.ids);
    EXPECT_EQ(VarAsText(VarItem(project, c.title_key)), c.titles);
    JobsDone();
  }
}

TEST_F(LibChoiceTest, TheRefreshReplacesBothListsOfThePairAndFillsAgain) {
  struct Case {
    const char* answer;
    bool fails;
    bool stored;
    std::vector<TTarmekLib> terms, corpora;
  };
  const std::vector<TTarmekLib> cached_terms = {
      {"T1", "法律术语"}, {"T2", "Medical Terms"}, {"T3", "医学术语 MEDICINE"}, {"T4", "机械"}};
  const std::vector<TTarmekLib> cached_corpora = {{"C1", "合同语料"}, {"C2", "Patent Corpus"}};
  const Case cases[] = {
      {R"([{"id":"N1","name":"新术语","isTerm":true},{"id":"N2","name":"新语料","isTerm":false},)"
       R"({"id":"N3","name":"Terms 3","isTerm":true}])",
       false,
       true,
       {{"N1", "新术语"}, {"N3", "Terms 3"}},
       {{"N2", "新语料"}}},
      // Elements short of a text id, a text name or a Boolean isTerm are left out.
      {R"([{"id":"N1","name":"留","isTerm":true},{"name":"无编号","isTerm":true},)"
       R"({"id":7,"name":"数字编号","isTerm":true},{"id":"N4","isTerm":false},)"
       R"({"id":"N5","name":"文字","isTerm":"true"},"N6",null,{"id":"N7","name":"留","isTerm":false}])",
       false,
       true,
       {{"N1", "留"}},
       {{"N7", "留"}}},
      {"[]", false, true, {}, {}},
      {R"({"id":"N1","name":"对象","isTerm":true})", false, false, cached_terms, cached_corpora},
      {R"([{"id":"N1","name":"断)", false, false, cached_terms, cached_corpora},
      {"", false, false, cached_terms, cached_corpora},
      {R"([{"id":"N1","name":"新术语","isTerm":true}])", true, false, cached_terms, cached_corpora},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    env_.WriteAppConfig(kCache);
    env_.Load();
    library_.lib_list = c.answer;
    library_.fail_list = c.fails;
    CVariant project = Project({{"termLibs", "T1"}});
    TCreateProjectPopupForm form(project, TCreateProjectPopupForm::kTermLibs);
    form.Fill();
    form.StartRefresh();
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(ListOf(VarItem(AppConfig().AppDataConfig(), {"app", "libs", "term_1_2"})), c.terms);
    EXPECT_EQ(ListOf(VarItem(AppConfig().AppDataConfig(), {"app", "libs", "corpus_1_2"})),
              c.corpora);
    EXPECT_EQ(ListOf(VarItem(AppConfig().AppDataConfig(), {"app", "libs", "term_2_1"})).size(), 1u);
    if (c.stored) {
      EXPECT_EQ(SavedCache("term_1_2"), c.terms);
      EXPECT_EQ(SavedCache("corpus_1_2"), c.corpora);
    }
    std::string rows;
    for (const TTarmekLib& lib : c.terms) rows += (rows.empty() ? "" : " ") + lib.id + "-";
    EXPECT_EQ(Rows(form), c.stored ? rows : "T1+ T2- T3- T4-");
  }
  EXPECT_THAT(LibraryCalls("GetLibList"), testing::Each(std::string("GetLibList 1 2")));
}

TEST_F(LibChoiceTest, NoRefreshWithoutAPlatformNumberForBothLanguages) {
  for (auto [source, target] : {std::pair(0, 1033), std::pair(2052, 0), std::pair(2052, 4242)}) {
    CVariant project = Project({{"orginLang", source}, {"transLang", target}});
    BackgrondQueryTarmekLibList(project, nullptr, nullptr);
  }
  ASSERT_TRUE(JobsDone());
  EXPECT_THAT(LibraryCalls("GetLibList"), IsEmpty());
}

TEST_F(LibChoiceTest, ARefreshThatEndsAfterItsWindowClosedTouchesOnlyTheCache) {
  library_.lib_list = R"([{"id":"N1","name":"晚到","isTerm":true}])";
  library_.Hold();
  CVariant project = Project({{"termLibs", "T1"}, {"termLibsTitle", "法律术语"}});
  ModalDriver driver;
  driver.Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(TCreateProjectPopupForm::DoPopup(project, TCreateProjectPopupForm::kTermLibs));
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(ts_client::RunningBackgroundThreads(), 1);

  library_.Release();
  ASSERT_TRUE(JobsDone());
  const std::vector<TTarmekLib> late = {{"N1", "晚到"}};
  EXPECT_EQ(ListOf(VarItem(AppConfig().AppDataConfig(), {"app", "libs", "term_1_2"})), late);
  EXPECT_EQ(SavedCache("term_1_2"), late);
  EXPECT_EQ(VarAsText(VarItem(project, "termLibs")), "T1");
  EXPECT_EQ(VarAsText(VarItem(project, "termLibsTitle")), "法律术语");
}

TEST_F(LibChoiceTest, TheRefreshAsksTheFormFlagBeforeItFillsAgain) {
  library_.lib_list = R"([{"id":"N1","name":"新","isTerm":false}])";
  for (bool destroyed : {false, true}) {
    IFormGoodFlag flag = TFormGoodFlag::Create();
    if (destroyed) flag->FormDestroyed();
    int fills = 0;
    BackgrondQueryTarmekLibList(Project(), flag, [&] { ++fills; });
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(fills, destroyed ? 0 : 1);
    EXPECT_EQ(SavedCache("corpus_1_2"), std::vector<TTarmekLib>({{"N1", "新"}}));
  }
}

TEST_F(LibChoiceTest, ACacheThatIsNoMapIsLeftAsItIs) {
  env_.WriteAppConfig("app: 旧设置\n");
  env_.Load();
  library_.lib_list = R"([{"id":"N1","name":"新","isTerm":true}])";
  int fills = 0;
  BackgrondQueryTarmekLibList(Project(), TFormGoodFlag::Create(), [&] { ++fills; });
  ASSERT_TRUE(JobsDone());
  EXPECT_EQ(VarAsText(VarItem(AppConfig().AppDataConfig(), "app")), "旧设置");
  EXPECT_EQ(env_.AppConfigBytes(), "app: 旧设置\n");
  EXPECT_EQ(fills, 1);
}

TEST_F(LibChoiceTest, SavingStoresTheSwitchesAndSyncsTheChosenOfTheKindsSwitchedOn) {
  struct Case {
    bool term_on, corpus_on;
    const char* term_ids;
    const char* corpus_ids;
    const char* fail_on;
    bool build;
    std::vector<std::string> syncs;
  };
  const Case cases[] = {
      {true,
       true,
       "T1,T2",
       "C1",
       "",
       false,
       {"SyncLib T1 term", "SyncLib T2 term", "SyncLib C1 corpus"}},
      {true, false, "T1, ,T2 ", "C1", "", true, {"SyncLib T1 term", "SyncLib T2 term"}},
      {false, true, "T1", "C1,C2", "", false, {"SyncLib C1 corpus", "SyncLib C2 corpus"}},
      {false, false, "T1", "C1", "", true, {}},
      {true, true, "", "", "", false, {}},
      // A failure stops the calls.
      {true, true, "T1,T2", "C1", "T2", false, {"SyncLib T1 term", "SyncLib T2 term"}},
  };
  SignIn("alice");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term_ids) + " / " + c.corpus_ids);
    library_.fail_on = {c.fail_on};
    const size_t calls_before = LibraryCalls("SyncLib").size();
    CVariant project =
        Project({{"user", "bob"}, {"termLibs", c.term_ids}, {"corpusLibs", c.corpus_ids}});
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* form = static_cast<TFrmSelectProjectLib*>(modal);
      form->CheckBox2->setChecked(c.term_on);
      form->CheckBox1->setChecked(c.corpus_on);
      (c.build ? form->CornerButton5 : form->CornerButton1)->click();
    });
    const int option = TFrmSelectProjectLib::DoPopup(project);
    EXPECT_EQ(option,
              c.build ? TFrmSelectProjectLib::kSavedAndBuild : TFrmSelectProjectLib::kSaved);
    EXPECT_THAT(driver.Unexpected(), IsEmpty());
    EXPECT_EQ(VarAsText(VarItem(project, "user")), "alice");
    EXPECT_EQ(VarAsBool(VarItem(project, "termLibsSelected")), c.term_on);
    EXPECT_EQ(VarAsBool(VarItem(project, "corpusLibsSelected")), c.corpus_on);
    ASSERT_TRUE(JobsDone());
    const std::vector<std::string> all = LibraryCalls("SyncLib");
    EXPECT_EQ(std::vector<std::string>(all.begin() + calls_before, all.end()), c.syncs);
  }
}

TEST_F(LibChoiceTest, ClosingSavesNothingButTheSwitchesStoredForAPickStay) {
  SignIn("alice");
  CVariant project =
      Project({{"user", "alice"}, {"termLibs", "T1"}, {"termLibsTitle", "法律术语"}});
  ModalDriver driver;
  driver
      .Then([](QWidget* modal) {
        auto* form = static_cast<TFrmSelectProjectLib*>(modal);
        form->CheckBox2->setChecked(true);
        form->btnSelectTermLib->click();
      })
      .Then([&](QWidget* modal) {
        auto* picker = static_cast<TCreateProjectPopupForm*>(modal);
        EXPECT_EQ(picker->Mode(), TCreateProjectPopupForm::kTermLibs);
        EXPECT_TRUE(VarAsBool(VarItem(project, "termLibsSelected")));  // stored before the pick
        Tick(*picker, "T4", true);
        picker->CornerButton6->click();
      })
      .Then([](QWidget* modal) {
        auto* form = static_cast<TFrmSelectProjectLib*>(modal);
        EXPECT_EQ(form->Edit4->text(), QString("法律术语, 机械"));  // filled again
        EXPECT_TRUE(form->CheckBox2->isChecked());
        form->CheckBox1->setChecked(true);  // not stored: the window is closed
        form->BtnClose->click();
      });
  EXPECT_EQ(TFrmSelectProjectLib::DoPopup(project), TFrmSelectProjectLib::kClosed);
  EXPECT_TRUE(driver.Finished());
  EXPECT_THAT(driver.Unexpected(), IsEmpty());
  EXPECT_EQ(VarAsText(VarItem(project, "termLibs")), "T1,T4");
  EXPECT_TRUE(VarAsBool(VarItem(project, "termLibsSelected")));
  EXPECT_FALSE(VarAsBool(VarItem(project, "corpusLibsSelected")));
  ASSERT_TRUE(JobsDone());
  EXPECT_THAT(LibraryCalls("SyncLib"), IsEmpty());
  // The pick refreshed the cache of both kinds of the pair.
  EXPECT_THAT(LibraryCalls("GetLibList"), ElementsAre("GetLibList 1 2"));
}

TEST(SplitLibIdsTest, SplitsTrimsAndDropsEmptyPieces) {
  struct Case {
    const char* joined;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"", {}},
      {",, ,", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {" a , b\t,", {"a", "b"}},
      {"法律,,医学", {"法律", "医学"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLibIds(c.joined), c.ids) << c.joined;
}

TEST(TarmekLibCacheKeyTest, NamesTheKindAndThePair) {
  EXPECT_EQ(TarmekLibCacheKey(true, {1, 2}), "term_1_2");
  EXPECT_EQ(TarmekLibCacheKey(false, {57, -1}), "corpus_57_-1");
}

}  // namespace
}  // namespace quillon
