// The project form: a new project's map, the automatic number, the checks
// in their order with their messages and focus, modify and view on a copy,
// the swap, and the number's length.
#include "client/quillon/ui/frm_create_project.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include "client/quillon/biz/lang_utils.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

using quillon_test::ModalDriver;

constexpr int kChinese = 2052, kEnglish = 1033, kJapanese = 1041;
const char kNoLanguage[] = "请选择语种";
const char kForbidden[] = "不能包含以下字符：\", *, /, :, <, >, ?, \\, |";

CVariant Project(const char* id, const char* name, int source = kChinese, int target = kEnglish) {
  CVariant project = CVariant::NewMap();
  VarSetItem(project, "id", id);
  VarSetItem(project, "name", name);
  VarSetItem(project, "state", "noStart");
  VarSetItem(project, "orginLang", source);
  VarSetItem(project, "transLang", target);
  return project;
}

void Choose(QComboBox* box, int lcid) {
  const int at = box->findData(lcid);
  ASSERT_GE(at, 0) << lcid;
  box->setCurrentIndex(at);
}

class FrmCreateProjectTest : public testing::Test {
 protected:
  FrmCreateProjectTest() {
    TFrmCreateProject::SetToday([] { return QDate(2024, 3, 5); });
  }
  ~FrmCreateProjectTest() override { TFrmCreateProject::SetToday(nullptr); }

  void SaveProjects(std::initializer_list<CVariant> projects) {
    CVariant list = CVariant::NewList();
    for (const CVariant& p : projects) list.list()->push_back(p);
    ProjectManager().SaveList(list);
  }

  struct Confirmed {
    CVariant result;
    std::vector<QString> messages;
    QString focus;  // the control with the focus after the message
  };
  // Shows the form for `project` (create when null), lets `edit` change
  // its controls, clicks confirm; closes the form when it stays up.
  Confirmed Confirm(const CVariant& project, const std::function<void(TFrmCreateProject*)>& edit,
                    bool expect_message) {
    Confirmed out;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* form = dynamic_cast<TFrmCreateProject*>(modal);
      ASSERT_NE(form, nullptr);
      edit(form);
      form->CornerButton5->click();
      if (!form->isVisible()) return;
      if (QWidget* focus = form->focusWidget()) {
        out.focus = focus == form->edtProjectCode ? "edtProjectCode"
                    : focus == form->ComboBox3    ? "ComboBox3"
                                                  : "other";
      }
      form->reject();
    });
    if (expect_message) driver.AnswerMessage();
    out.result = project.IsNull() ? TFrmCreateProject::DoCreateProject()
                                  : TFrmCreateProject::DoModifyProject(project);
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(driver.Unexpected().empty());
    out.messages = driver.Texts();
    return out;
  }

  quillon_test::WindowEnvironment env_;
};

TEST_F(FrmCreateProjectTest, ANewProjectStartsWithoutLanguagesAndANewId) {
  const CVariant a = TFrmCreateProject::NewProject();
  const CVariant b = TFrmCreateProject::NewProject();
  const QString id = QString::fromStdString(VarAsText(VarItem(a, "id")));
  EXPECT_TRUE(
      QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$").match(id).hasMatch())
      << id.toStdString();
  EXPECT_NE(VarAsText(VarItem(b, "id")), id.toStdString());
  EXPECT_EQ(VarAsText(VarItem(a, "state")), "noStart");
  EXPECT_EQ(VarAsText(VarItem(a, "baseDir")), ProjectManager().GetProjectsDir());

  TFrmCreateProject form(TFrmCreateProject::kCreate, a);
  EXPECT_EQ(form.windowTitle(), QString("创建项目"));
  EXPECT_EQ(form.TitleBar()->TitleText()->text(), QString("创建项目"));
  EXPECT_EQ(form.CornerButton5->text(), QString("确认创建"));
  EXPECT_EQ(form.edtProjectCode->text(), QString());
  for (QComboBox* box : {form.ComboBox3, form.ComboBox4}) {
    // One item per row of the table, in its order, and the prompt first, once.
    ASSERT_EQ(box->count(), int(TLangUtils::Lcids().size()) + 1);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QString(kNoLanguage));
    EXPECT_EQ(box->itemData(0).toInt(), 0);
    EXPECT_EQ(box->itemData(1).toInt(), kChinese);
    EXPECT_EQ(box->itemText(1), QString("简体中文"));
    EXPECT_EQ(box->findText(kNoLanguage), 0);
  }
  // Swapping two prompts leaves one prompt in each list.
  form.CornerButton2->click();
  EXPECT_EQ(form.ComboBox3->count(), int(TLangUtils::Lcids().size()) + 1);
}

TEST_F(FrmCreateProjectTest, TheAutomaticNumberIsTheFirstFreeOfTodaysNumbers) {
  struct Case {
    std::vector<const char*> taken;
    const char* number;
  };
  const Case cases[] = {
      {{}, "XM20240305"},
      {{"XM20240306", "XM20240305(1)"}, "XM20240305"},
      {{"XM20240305"}, "XM20240305(1)"},
      {{"xm20240305", "XM20240305(1)"}, "XM20240305(2)"},
  };
  for (const Case& c : cases) {
    CVariant list = CVariant::NewList();
    int n = 0;
    for (const char* name : c.taken)
      list.list()->push_back(Project(("{id-" + std::to_string(++n) + "}").c_str(), name));
    ProjectManager().SaveList(list);
    TFrmCreateProject form(TFrmCreateProject::kCreate, TFrmCreateProject::NewProject());
    form.chAutoProjectCode->setChecked(true);
    EXPECT_EQ(form.edtProjectCode->text(), QString(c.number));
    form.chAutoProjectCode->setChecked(false);
    EXPECT_EQ(form.edtProjectCode->text(), QString());
  }
}

TEST_F(FrmCreateProjectTest, TheChecksRunInTheirOrderWithTheirMessageAndFocus) {
  SaveProjects({Project("{other}", "Alpha")});
  struct Case {
    const char* name;
    int source, target;
    const char* message;  // null: accepted
    const char* focus;
  };
  const Case cases[] = {
      {"", kChinese, kEnglish, "请输入项目编号！", "edtProjectCode"},
      {" \t ", 0, 0, "请输入项目编号！", "edtProjectCode"},
      {"a:b", 0, 0, kForbidden, "edtProjectCode"},
      {"a\x01"
       "b",
       kChinese, kEnglish, kForbidden, "edtProjectCode"},
      {"x|y", kChinese, kEnglish, kForbidden, "edtProjectCode"},
      {".", kChinese, kEnglish, "项目编号不能是“.”或“..”！", "edtProjectCode"},
      {" .. ", 0, 0, "项目编号不能是“.”或“..”！", "edtProjectCode"},
      {"alpha", 0, 0, "您已创建了该项目:alpha。请输入其它项目编号！", "edtProjectCode"},
      {"Beta", 0, kEnglish, "请设置原、译文语种！", "ComboBox3"},
      {"Beta", kChinese, 0, "请设置原、译文语种！", "ComboBox3"},
      {"Beta", kEnglish, kEnglish, "不能选择相同语种！", "ComboBox3"},
      {"...", kChinese, kEnglish, nullptr, ""},
      {"12345678901234567890", kChinese, kEnglish, nullptr, ""},
      {"  项目 甲  ", kJapanese, kChinese, nullptr, ""},
  };
  for (const Case& c : cases) {
    const Confirmed out = Confirm(
        CVariant(),
        [&](TFrmCreateProject* form) {
          form->edtProjectCode->setText(QString::fromUtf8(c.name));
          if (c.source) Choose(form->ComboBox3, c.source);
          if (c.target) Choose(form->ComboBox4, c.target);
        },
        c.message != nullptr);
    if (c.message) {
      ASSERT_EQ(out.messages.size(), 1u) << c.name;
      EXPECT_EQ(out.messages[0], QString::fromUtf8(c.message)) << c.name;
      EXPECT_EQ(out.focus, QString(c.focus)) << c.name;
      EXPECT_TRUE(out.result.IsNull()) << c.name;
    } else {
      EXPECT_TRUE(out.messages.empty()) << c.name;
      ASSERT_TRUE(out.result.IsMap()) << c.name;
      EXPECT_EQ(VarAsText(VarItem(out.result, "name")),
                QString::fromUtf8(c.name).trimmed().toStdString());
      EXPECT_EQ(VarAsInt(VarItem(out.result, "orginLang")), c.source);
      EXPECT_EQ(VarAsInt(VarItem(out.result, "transLang")), c.target);
      EXPECT_EQ(VarAsText(VarItem(out.result, "state")), "noStart");
    }
  }
}

TEST_F(FrmCreateProjectTest, TheNumberEditTakesNoTwentyFirstCharacterAndSaysNothing) {
  QString typed;
  ModalDriver driver;
  driver.Then([&](QWidget* modal) {
    auto* form = dynamic_cast<TFrmCreateProject*>(modal);
    ASSERT_NE(form, nullptr);
    form->edtProjectCode->setFocus();
    QTest::keyClicks(form->edtProjectCode, "ABCDEFGHIJ0123456789X");
    typed = form->edtProjectCode->text();
    quillon_test::PumpFor(std::chrono::milliseconds(50));
    form->reject();
  });
  TFrmCreateProject::DoCreateProject();
  EXPECT_EQ(typed, QString("ABCDEFGHIJ0123456789"));
  EXPECT_TRUE(driver.Finished());
  EXPECT_TRUE(driver.Unexpected().empty());
}

TEST_F(FrmCreateProjectTest, ModifyWorksOnACopyAndSkipsTheProjectsOwnName) {
  const CVariant own = Project("{own}", "Alpha", kChinese, kEnglish);
  VarSetItem(own, "termLibs", "T1,T2");
  SaveProjects({own, Project("{other}", "Gamma")});

  // Unchanged: its own name passes; the copy comes back, the map stays.
  Confirmed out = Confirm(
      own, [](TFrmCreateProject*) {}, false);
  ASSERT_TRUE(out.result.IsMap());
  EXPECT_FALSE(out.result.SameObject(own));
  EXPECT_EQ(out.result, own);

  // Renamed and swapped: only the copy changes.
  out = Confirm(
      own,
      [](TFrmCreateProject* form) {
        EXPECT_EQ(form->windowTitle(), QString("修改项目"));
        EXPECT_EQ(form->CornerButton5->text(), QString("确认修改"));
        EXPECT_EQ(form->edtProjectCode->text(), QString("Alpha"));
        form->edtProjectCode->setText("Delta");
        form->CornerButton2->click();
      },
      false);
  ASSERT_TRUE(out.result.IsMap());
  EXPECT_EQ(VarAsText(VarItem(out.result, "name")), "Delta");
  EXPECT_EQ(VarAsInt(VarItem(out.result, "orginLang")), kEnglish);
  EXPECT_EQ(VarAsInt(VarItem(out.result, "transLang")), kChinese);
  EXPECT_EQ(VarAsText(VarItem(out.result, "termLibs")), "T1,T2");
  EXPECT_EQ(VarAsText(VarItem(own, "name")), "Alpha");
  EXPECT_EQ(VarAsInt(VarItem(own, "orginLang")), kChinese);

  // Another project's name is taken, whatever the case.
  out = Confirm(
      own, [](TFrmCreateProject* form) { form->edtProjectCode->setText("GAMMA"); }, true);
  EXPECT_TRUE(out.result.IsNull());
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0], QString("您已创建了该项目:GAMMA。请输入其它项目编号！"));

  // Closed: nothing.
  ModalDriver driver;
  driver.Then([](QWidget* modal) {
    static_cast<TFrmCreateProject*>(modal)->TitleBar()->CloseButton()->click();
  });
  EXPECT_TRUE(TFrmCreateProject::DoModifyProject(own).IsNull());
  EXPECT_EQ(VarAsText(VarItem(own, "name")), "Alpha");
}

TEST_F(FrmCreateProjectTest, ViewShowsACopyReadOnlyAndItsButtonOnlyCloses) {
  const CVariant done = Project("{done}", "Omega", kJapanese, 4242);
  VarSetItem(done, "state", "complate");
  const CVariant before = done.Clone();
  bool seen = false;
  ModalDriver driver;
  driver.Then([&](QWidget* modal) {
    auto* form = dynamic_cast<TFrmCreateProject*>(modal);
    ASSERT_NE(form, nullptr);
    seen = true;
    EXPECT_EQ(form->windowTitle(), QString("查看项目"));
    EXPECT_EQ(form->CornerButton5->text(), QString("关闭"));
    EXPECT_EQ(form->edtProjectCode->text(), QString("Omega"));
    EXPECT_TRUE(form->edtProjectCode->isReadOnly());
    EXPECT_FALSE(form->ComboBox3->isEnabled());
    EXPECT_FALSE(form->ComboBox4->isEnabled());
    EXPECT_FALSE(form->CornerButton2->isEnabled());
    EXPECT_FALSE(form->chAutoProjectCode->isEnabled());
    EXPECT_EQ(form->ComboBox3->currentData().toInt(), kJapanese);
    // A language the table does not know shows the prompt.
    EXPECT_EQ(form->ComboBox4->currentText(), QString(kNoLanguage));
    form->CornerButton5->click();
    EXPECT_FALSE(form->isVisible());
  });
  TFrmCreateProject::DoViewProject(done);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(driver.Finished());
  EXPECT_TRUE(driver.Unexpected().empty());
  EXPECT_EQ(done, before);
}

}  // namespace
}  // namespace quillon
