// The progress window: its percent text, the sub-title row, updates while
// hidden, the other windows disabled and enabled again, and the window as
// an overlay of the progress queue.
#include "client/quillon/ui/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "client/framework/hud/progress_hud.h"
#include "client/quillon/ui/progress_hud_of_cn_pack.h"
#include "client/quillon/ui/tests/window_test_support.h"

namespace quillon {
namespace {

using quillon_test::Pump;

// The progress window is reached through free functions and not owned by a test, so the fixture
// has to put it away itself.
class ProgressFormTest : public testing::Test {
 protected:
  // This body runs before env_ is destroyed, so the window goes while its environment still
  // stands, even when an ASSERT ended the test early.
  ~ProgressFormTest() override { HideProgressWindow(); }

  quillon_test::WindowEnvironment env_;
};

TEST_F(ProgressFormTest, ThePercentIsLeftAlignedInThreePlaces) {
  struct Case {
    int value, max;
    const char* text;
  };
  // The share is rounded to a whole number: 1 of 3 is 33.3 and shows 33, 2 of 3 is 66.7 and shows
  // 67. A maximum of 0 gives 0 and no division. The number is padded on its right to three places
  // before the sign.
  const Case cases[] = {
      {37, 100, "37 %"}, {5, 100, "5  %"}, {100, 100, "100%"}, {0, 100, "0  %"},
      {1, 3, "33 %"},    {2, 3, "67 %"},   {7, 0, "0  %"},
  };
  ShowProgressWindow("正在提取语料...", 100);
  ASSERT_NE(ProgressWindow(), nullptr);
  // Before the first value the label holds four blanks, the width of three places and the sign.
  EXPECT_EQ(ProgressWindow()->FPerLabel->text(), QString("    "));
  for (const Case& c : cases) {
    // The maximum goes in first, so that the value is measured against its own case and not the
    // one before.
    SetProgressMax(c.max);
    SetProgressValue(c.value);
    EXPECT_EQ(ProgressWindow()->FPerLabel->text(), QString(c.text)) << c.value << "/" << c.max;
  }
}

TEST_F(ProgressFormTest, TheWindowIsMadeSmallAndOnTopWithTheTitleAndAOneSecondRaise) {
  ShowProgressWindow("正在生成...", 10);
  TProgressForm* form = ProgressWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->size(), QSize(255, 81));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->lblTitle->text(), QString("正在生成..."));
  EXPECT_EQ(form->Label2->text(), QString("请稍候..."));
  EXPECT_EQ(form->ProgressBar1->maximum(), 10);
  EXPECT_TRUE(form->tmr1.isActive());
  EXPECT_EQ(form->tmr1.interval(), 1000);
  // The percent's right edge is the bar's, on Label2's line.
  EXPECT_EQ(form->FPerLabel->geometry().right(), form->ProgressBar1->geometry().right());
  EXPECT_EQ(form->FPerLabel->y(), form->Label2->y());

  // A second show reuses the window, with the new title and a fresh bar.
  SetProgressValue(4);
  // The value and the sub-title are left set on purpose: the second show must clear both.
  SetProgressSubTitle("第一个文件");
  ShowProgressWindow("再次", 20);
  EXPECT_EQ(ProgressWindow(), form);
  EXPECT_EQ(form->lblTitle->text(), QString("再次"));
  EXPECT_EQ(form->lbl1->text(), QString());
  EXPECT_EQ(form->ProgressBar1->value(), 0);
  EXPECT_EQ(form->ProgressBar1->maximum(), 20);
}

TEST_F(ProgressFormTest, TheSubTitleGrowsTheWindowOnceAndHidingItGoesBack) {
  ShowProgressWindow("标题", 100);
  TProgressForm* form = ProgressWindow();
  // A copy of the rectangle, taken before the label is moved, to compare with after the row is
  // hidden.
  const QRect label2 = form->Label2->geometry();

  SetProgressSubTitle("第一个文件");
  // The second sub-title must only change the text. The row adds 24 to the height of 81, so
  // growing twice would give 129 instead of 105.
  SetProgressSubTitle("第二个文件");
  EXPECT_EQ(form->height(), 105);
  EXPECT_EQ(form->lbl1->text(), QString("第二个文件"));
  EXPECT_FALSE(form->lbl1->isHidden());
  EXPECT_EQ(form->lbl1->geometry().topLeft(), label2.topLeft());
  // QRect::bottom() is the last line inside the rectangle, so the 1 steps just below lbl1 and the
  // 5 is the gap.
  EXPECT_EQ(form->Label2->y(), form->lbl1->geometry().bottom() + 1 + 5);
  EXPECT_EQ(form->FPerLabel->y(), form->Label2->y());
  EXPECT_EQ(form->FPerLabel->geometry().right(), form->ProgressBar1->geometry().right());
  EXPECT_LT(form->Label2->geometry().bottom(), form->ProgressBar1->y());

  HideProgressSubTitle();
  // A repeated hide must not take the 24 off again.
  HideProgressSubTitle();
  EXPECT_EQ(form->height(), 81);
  EXPECT_TRUE(form->lbl1->isHidden());
  EXPECT_EQ(form->Label2->geometry(), label2);
  EXPECT_EQ(form->FPerLabel->y(), label2.y());
}

TEST_F(ProgressFormTest, UpdatesWhileHiddenDoNothing) {
  // Counted before the calls, so a window made by an update shows up even if ProgressWindow()
  // doesn't report it.
  const int windows = QApplication::topLevelWidgets().size();
  SetProgressValue(5);
  SetProgressTitle("t");
  SetProgressMax(3);
  SetProgressSubTitle("s");
  HideProgressSubTitle();
  HideProgressWindow();
  EXPECT_EQ(ProgressWindow(), nullptr);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);

  ShowProgressWindow("t", 100);
  HideProgressWindow();
  EXPECT_EQ(ProgressWindow(), nullptr);
  SetProgressValue(5);
  EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(ProgressFormTest, TheOtherWindowsAreDisabledAndOnlyThoseAreEnabledAgain) {
  // already_off is shown but disabled beforehand, and hidden is never shown. Neither may be
  // changed by the progress window.
  QWidget main, other, already_off, hidden;
  for (QWidget* w : {&main, &other, &already_off}) w->show();
  already_off.setEnabled(false);
  ASSERT_TRUE(Pump([&] { return main.isVisible() && other.isVisible(); }));

  ShowProgressWindow("标题", 100);
  EXPECT_FALSE(main.isEnabled());
  EXPECT_FALSE(other.isEnabled());
  EXPECT_TRUE(ProgressWindow()->isEnabled());
  EXPECT_TRUE(hidden.isEnabled());

  HideProgressWindow();
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(other.isEnabled());
  EXPECT_FALSE(already_off.isEnabled());
}

TEST_F(ProgressFormTest, AsAnOverlayItShowsTheJobAndGoesWhenItIsDone) {
  auto hud = TProgressHudOfCnPack::Create();
  bool shown_during_job = false, completed = false;
  QString title;
  TProgressUtils::ProgressHud(
      hud, "正在生成待译稿...", false, nullptr, nullptr,
      [&](const IProgressHudPtr& h, const IUiQueue& ui) {
        // The hud is captured by value, which keeps it alive until the queued call runs. The
        // locals are captured by reference and last because the test pumps until completion.
        ui->Queue([h, &shown_during_job, &title] {
          auto& window = static_cast<TProgressHudOfCnPack&>(*h);
          window.UpdateProcess(3, 4);
          window.UpdateSubTitle("a.docx");
          shown_during_job = ProgressWindow() && ProgressWindow()->isVisible();
          title = ProgressWindow() ? ProgressWindow()->lblTitle->text() : QString();
        });
      },
      [&](const IProgressHudPtr&, bool) {
        // Set before the ASSERT, which returns from this lambda alone. Otherwise a failure here
        // would leave the wait below running to its time limit.
        completed = true;
        ASSERT_NE(ProgressWindow(), nullptr);
        // UpdateProcess(3, 4) is 75 percent, and the height of 105 shows that the sub-title row is
        // still there.
        EXPECT_EQ(ProgressWindow()->FPerLabel->text(), QString("75 %"));
        EXPECT_EQ(ProgressWindow()->height(), 105);
      });
  // Show returned at once, the window up.
  EXPECT_NE(ProgressWindow(), nullptr);
  // The window is still up inside the completion callback, so the wait needs both conditions.
  ASSERT_TRUE(Pump([&] { return completed && !ProgressWindow(); }));
  EXPECT_TRUE(shown_during_job);
  EXPECT_EQ(title, QString("正在生成待译稿..."));
  EXPECT_EQ(hud->Text(), QString("正在生成待译稿..."));
}

}  // namespace
}  // namespace quillon
