// The final-draft options on a copy of the project: the font list and its
// choices, the empty-translation modes, what each button saves and calls;
// and the help window's page.
#include "client/quillon/ui/final_build_option_form.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "client/quillon/biz/client_endpoints.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/frm_help.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

using quillon_test::ModalDriver;
using quillon_test::Pump;

CVariant Options(const char* font, const char* mode) {
  CVariant project = CVariant::NewMap();
  VarSetItem(project, "name", "Alpha");
  if (font) VarSetItem(project, "fdTransFontName", font);
  if (mode) VarSetItem(project, "tdSpaceTransMode", mode);
  return project;
}

class FinalBuildOptionFormTest : public testing::Test {
 protected:
  FinalBuildOptionFormTest() {
    TFinalBuildOptionForm::SetFontFamilies([] { return QStringList{"Zeta", "alpha", "Beta"}; });
  }
  ~FinalBuildOptionFormTest() override { TFinalBuildOptionForm::SetFontFamilies(nullptr); }

  struct Saved {
    int calls = 0;
    CVariant project;
    bool build_now = false;
  };
  // DoPopup on `project`, `act` on the window.
  Saved Popup(const CVariant& project, const std::function<void(TFinalBuildOptionForm*)>& act) {
    Saved saved;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* form = dynamic_cast<TFinalBuildOptionForm*>(modal);
      ASSERT_NE(form, nullptr);
      act(form);
    });
    TFinalBuildOptionForm::DoPopup(project, [&](const CVariant& edited, bool build_now) {
      ++saved.calls;
      saved.project = edited;
      saved.build_now = build_now;
    });
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(driver.Unexpected().empty());
    return saved;
  }

  quillon_test::WindowEnvironment env_;
};

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

TEST_F(FinalBuildOptionFormTest, TheFontListAndWhatTheProjectSelects) {
  const QStringList fixed{"[不改变] （维持原稿字体不变)", "宋体 (中文推荐使用)",
                          "Arial (英文等推荐使用)"};
  const QStringList installed{"alpha", "Beta", "Zeta"};
  struct Case {
    const char* font;
    int selected;
    bool appended;
  };
  const Case cases[] = {
      {nullptr, 0, false}, {"", 0, false},     {"宋体", 1, false},
      {"Arial", 2, false}, {"Beta", 4, false}, {"Missing Font", 6, true},
  };
  for (const Case& c : cases) {
    TFinalBuildOptionForm form(Options(c.font, nullptr));
    QStringList expected = fixed + installed;
    if (c.appended) expected << c.font;
    EXPECT_EQ(Items(form.cbb2), expected) << (c.font ? c.font : "null");
    EXPECT_EQ(form.cbb2->currentIndex(), c.selected) << (c.font ? c.font : "null");
    const int markers[] = {TFinalBuildOptionForm::kKeepFont, TFinalBuildOptionForm::kSongTi,
                           TFinalBuildOptionForm::kArial, TFinalBuildOptionForm::kInstalled};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.cbb2->itemData(i).toInt(), markers[i]);
    if (c.appended) {
      EXPECT_EQ(form.cbb2->itemData(6).toInt(), TFinalBuildOptionForm::kProjectFont);
    }
  }
}

TEST_F(FinalBuildOptionFormTest, TheInstalledFamiliesAreListedSorted) {
  TFinalBuildOptionForm::SetFontFamilies(nullptr);
  TFinalBuildOptionForm form(Options(nullptr, nullptr));
  QStringList installed = Items(form.cbb2).mid(3);
  ASSERT_FALSE(installed.isEmpty());
  EXPECT_EQ(installed.size(), QFontDatabase::families().size());
  EXPECT_TRUE(installed.contains("Noto Sans CJK SC"));
  for (int i = 1; i < installed.size(); ++i)
    EXPECT_LE(installed[i - 1].compare(installed[i], Qt::CaseInsensitive), 0) << i;
}

TEST_F(FinalBuildOptionFormTest, TheModeOpensOnItsButtonAndAnUnknownOneOnTheFirst) {
  struct Case {
    const char* mode;
    int checked;  // 1 to 3
  };
  const Case cases[] = {{"spaceToOrginDrafe", 1},
                        {"spaceToEmpty", 2},
                        {"minusToEmpty", 3},
                        {"MinusToEmpty", 1},
                        {"", 1},
                        {nullptr, 1}};
  for (const Case& c : cases) {
    TFinalBuildOptionForm form(Options(nullptr, c.mode));
    QRadioButton* buttons[] = {form.rb1, form.rb2, form.rb3};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(buttons[i]->isChecked(), i + 1 == c.checked) << (c.mode ? c.mode : "null");
  }
}

TEST_F(FinalBuildOptionFormTest, SavingStoresBothOptionsOnTheCopyAndCallsTheOkProcedureOnce) {
  struct Case {
    const char* font;
    const char* mode;
    int choose_font;  // an index, or -1 to leave it
    int choose_mode;  // 1 to 3, or 0 to leave it
    bool build_button;
    const char* saved_font;
    const char* saved_mode;
  };
  const Case cases[] = {
      {"Beta", "spaceToEmpty", 0, 0, false, "", "spaceToEmpty"},
      {"", "bogus", -1, 0, true, "", "spaceToOrginDrafe"},
      {"", "", 1, 3, false, "宋体", "minusToEmpty"},
      {"", "", 2, 2, true, "Arial", "spaceToEmpty"},
      {"", "", 5, 1, false, "Zeta", "spaceToOrginDrafe"},
      {"Missing Font", "minusToEmpty", -1, 0, true, "Missing Font", "minusToEmpty"},
  };
  for (const Case& c : cases) {
    const CVariant project = Options(c.font, c.mode);
    const CVariant before = project.Clone();
    const Saved saved = Popup(project, [&](TFinalBuildOptionForm* form) {
      if (c.choose_font >= 0) form->cbb2->setCurrentIndex(c.choose_font);
      QRadioButton* modes[] = {form->rb1, form->rb2, form->rb3};
      if (c.choose_mode) modes[c.choose_mode - 1]->setChecked(true);
      (c.build_button ? form->CornerButton6 : form->btn1)->click();
      EXPECT_FALSE(form->isVisible());
    });
    ASSERT_EQ(saved.calls, 1) << c.saved_font;
    EXPECT_EQ(saved.build_now, c.build_button);
    EXPECT_EQ(VarAsText(VarItem(saved.project, "fdTransFontName")), c.saved_font);
    EXPECT_EQ(VarAsText(VarItem(saved.project, "tdSpaceTransMode")), c.saved_mode);
    EXPECT_EQ(VarAsText(VarItem(saved.project, "name")), "Alpha");
    EXPECT_FALSE(saved.project.SameObject(project));
    EXPECT_EQ(project, before);
  }
}

TEST_F(FinalBuildOptionFormTest, ClosingSavesNothingAndCallsNothing) {
  const CVariant project = Options("Beta", "minusToEmpty");
  const CVariant before = project.Clone();
  const Saved saved = Popup(project, [](TFinalBuildOptionForm* form) {
    form->cbb2->setCurrentIndex(1);
    form->rb2->setChecked(true);
    form->TitleBar()->CloseButton()->click();
  });
  EXPECT_EQ(saved.calls, 0);
  EXPECT_EQ(project, before);
}

TEST_F(FinalBuildOptionFormTest, TheOptionsComeUpOnTheScreenAndTheHelpOnTheMainWindow) {
  QWidget main;
  main.setGeometry(20, 30, 910, 610);
  main.show();
  ASSERT_TRUE(Pump([&] { return main.isVisible(); }));
  SetMainWindow(&main, nullptr, nullptr);
  const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
  QPoint options, help;
  ModalDriver driver;
  driver.Then([&](QWidget* modal) {
    options = modal->frameGeometry().center();
    static_cast<QDialog*>(modal)->reject();
  });
  driver.Then([&](QWidget* modal) {
    help = modal->frameGeometry().center();
    static_cast<QDialog*>(modal)->reject();
  });
  TFinalBuildOptionForm::DoPopup(Options(nullptr, nullptr), nullptr);
  TFrmHelp::DoPopup();
  SetMainWindow(nullptr, nullptr, nullptr);
  EXPECT_TRUE(driver.Finished());
  EXPECT_LE((options - screen).manhattanLength(), 2);
  EXPECT_LE((help - main.frameGeometry().center()).manhattanLength(), 2);
}

TEST_F(FinalBuildOptionFormTest, TheHelpWindowDescribesTheProgramAndOpensTheHelpPage) {
  quillon_test::OpenedUrls opened;
  TFrmHelp help;
  EXPECT_EQ(help.windowTitle(), QString("Quillon"));
  EXPECT_TRUE(help.Text2->text().startsWith("        Quillon可以分析原稿重复率"));
  EXPECT_TRUE(help.Text2->text().endsWith("从而节约您20%~40%的翻译成本！"));
  EXPECT_EQ(help.CornerButton1->text(), QString("查看帮助"));
  help.CornerButton1->click();
  ASSERT_EQ(opened.Urls().size(), 1u);
  EXPECT_EQ(opened.Urls()[0].toString().toStdString(), ClientEndpoints().help);
}

}  // namespace
}  // namespace quillon
