// The four message boxes: their buttons, which one is the default, and
// what each answer gives.
#include "client/quillon/ui/ui_utils.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <functional>

#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

using quillon_test::ModalDriver;

struct Seen {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString default_button;
  QString title;
};

class UiUtilsTest : public testing::Test {
 protected:
  // Shows a box through `show`, notes what it looks like, then answers
  // with `answer` (a key, or a button's text).
  Seen ShowAndAnswer(const std::function<void()>& show, const std::function<void(QMessageBox*)>& answer) {
    Seen seen;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      seen.icon = box->icon();
      seen.title = box->windowTitle();
      for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
      if (box->defaultButton()) seen.default_button = box->defaultButton()->text();
      answer(box);
    });
    show();
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(driver.Unexpected().empty());
    return seen;
  }

  quillon_test::WindowEnvironment env_;
};

void Press(QMessageBox* box, int key) { QTest::keyClick(box, static_cast<Qt::Key>(key)); }

TEST_F(UiUtilsTest, EachBoxHasItsButtonsAndDefault) {
  QApplication::setApplicationDisplayName("Quillon");
  struct Case {
    std::function<void()> show;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString default_button;
  };
  const Case cases[] = {
      {[] { TUiUtils::ShowMessage("文本"); }, QMessageBox::NoIcon, {"确定"}, "确定"},
      {[] { TUiUtils::ShowMessageOfCancel("文本"); }, QMessageBox::NoIcon, {"取消"}, "取消"},
      {[] { TUiUtils::ShowMessageOfError("文本"); }, QMessageBox::Critical, {"确定"}, "确定"},
      {[] { TUiUtils::QueryMessageOfYesNo("文本"); }, QMessageBox::Question, {"是", "否"}, "否"},
  };
  for (const Case& c : cases) {
    const Seen seen = ShowAndAnswer(c.show, [](QMessageBox* box) { Press(box, Qt::Key_Escape); });
    EXPECT_EQ(seen.icon, c.icon) << c.buttons.join(",").toStdString();
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.default_button, c.default_button);
    EXPECT_EQ(seen.title, QString("Quillon"));
  }
}

TEST_F(UiUtilsTest, OnlyYesAnswersYes) {
  struct Case {
    const char* how;
    std::function<void(QMessageBox*)> answer;
    bool yes;
  };
  const Case cases[] = {
      {"Enter", [](QMessageBox* box) { Press(box, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox* box) { Press(box, Qt::Key_Escape); }, false},
      {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
      {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, true},
  };
  for (const Case& c : cases) {
    bool answer = !c.yes;
    ShowAndAnswer([&] { answer = TUiUtils::QueryMessageOfYesNo("确定清空所有文件吗？"); }, c.answer);
    EXPECT_EQ(answer, c.yes) << c.how;
  }
}

}  // namespace
}  // namespace quillon
