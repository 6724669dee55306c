// The frame every window wears: its title bar's buttons and drag, the
// modal base's size, placing and close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

#include "client/framework/hud/ui_exception.h"
#include "client/quillon/ui/frameless_dialog.h"
#include "client/quillon/ui/main_window_access.h"
#include "client/quillon/ui/tests/window_test_support.h"
#include "client/quillon/ui/window_frame.h"

namespace quillon {
namespace {

using quillon_test::ModalDriver;
using quillon_test::Pump;

class ChromeTest : public testing::Test {
 protected:
  quillon_test::WindowEnvironment env_;
};

// Presses at `from` on `widget`, moves by `by` and lets go, as a mouse does.
void Drag(QWidget* widget, QPoint from, QPoint by) {
  // The global position is taken once, before the press. Once the window has moved, mapping `from`
  // again would give another point and the drag would be counted twice.
  const QPoint global = widget->mapToGlobal(from);
  QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // A move names no button as its cause but has the left one held; the release below is the
  // reverse, with the left button as cause and none held any more.
  QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

TEST_F(ChromeTest, TheTitleBarHasTheButtonsAskedFor) {
  struct Case {
    int buttons;
    bool close, min, max;
  };
  const Case cases[] = {
      {TTitleBar::kClose, true, false, false},
      {TTitleBar::kClose | TTitleBar::kMinimize | TTitleBar::kMaximize, true, true, true},
      {0, false, false, false},
  };
  for (const Case& c : cases) {
    QWidget window;
    TWindowFrame frame(&window, "标题", c.buttons);
    EXPECT_EQ(frame.TitleBar()->CloseButton() != nullptr, c.close) << c.buttons;
    EXPECT_EQ(frame.TitleBar()->MinButton() != nullptr, c.min) << c.buttons;
    EXPECT_EQ(frame.TitleBar()->MaxButton() != nullptr, c.max) << c.buttons;
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(frame.TitleBar()->TitleText()->text(), QString("标题"));
  }
}

TEST_F(ChromeTest, ADragOnTheTitleOrAHandleMovesTheWindowAndTheButtonsDoNot) {
  QWidget window;
  TWindowFrame frame(&window, "标题", TTitleBar::kClose | TTitleBar::kMinimize);
  auto* logo = new QLabel("logo");
  frame.TitleBar()->AddLeft(logo);
  frame.TitleBar()->DragWith(logo);
  window.resize(400, 300);
  window.move(100, 100);
  window.show();
  ASSERT_TRUE(Pump([&] { return window.isVisible(); }));

  TTitleBar* bar = frame.TitleBar();
  // From (100, 100) a drag by (30, 40) ends at (130, 140); the logo's drag by (-10, 5) starts
  // there and ends at (120, 145).
  Drag(bar, QPoint(200, 20), QPoint(30, 40));
  EXPECT_EQ(window.pos(), QPoint(130, 140));
  Drag(logo, QPoint(5, 5), QPoint(-10, 5));
  EXPECT_EQ(window.pos(), QPoint(120, 145));
  // The same gesture on a button leaves the window where the last drag put it, and no drag is left
  // open.
  Drag(bar->MinButton(), QPoint(5, 5), QPoint(50, 50));
  EXPECT_EQ(window.pos(), QPoint(120, 145));
  EXPECT_FALSE(bar->IsDragging());
}

TEST_F(ChromeTest, TheOuterMarginShadesAroundTheOutline) {
  QWidget window;
  TWindowFrame frame(&window, "", TTitleBar::kClose);
  window.resize(300, 200);
  // The margin goes from 5 to 0 on the same frame, so the second pass also shows that a margin can
  // be taken back.
  for (int margin : {5, 0}) {
    frame.SetOuterMargin(margin);
    window.show();
    ASSERT_TRUE(Pump([&] { return window.isVisible(); }));
    // Lays out at once; otherwise the geometry read below could still be that of the former
    // margin.
    frame.layout()->activate();
    // The extra pixel is the outline. In a window 300 wide, margin 5 puts the bar at (6, 6) with a
    // width of 288, and margin 0 puts it at (1, 1) with 298.
    EXPECT_EQ(frame.TitleBar()->geometry().topLeft(), QPoint(margin + 1, margin + 1)) << margin;
    EXPECT_EQ(frame.TitleBar()->width(), 300 - 2 * (margin + 1)) << margin;
  }
}

TEST_F(ChromeTest, ADialogHasItsClientSizeComesUpCentredAndItsCloseRejects) {
  QWidget main;
  main.setGeometry(200, 150, 910, 610);
  main.show();
  ASSERT_TRUE(Pump([&] { return main.isVisible(); }));

  // With a main window registered, the dialog is its child and centred over it; without one it has
  // no parent and is centred in the primary screen's available area.
  for (bool with_main : {true, false}) {
    SetMainWindow(with_main ? &main : nullptr, nullptr, nullptr);
    TFramelessDialog dialog("用户登录", QSize(418, 330));
    EXPECT_EQ(dialog.parentWidget(), with_main ? &main : nullptr);
    QRect shown;
    // exec blocks until the dialog closes, so the steps are queued beforehand and run inside its
    // loop. The geometry is taken there, while the dialog is still up.
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      shown = modal->frameGeometry();
      static_cast<TFramelessDialog*>(modal)->TitleBar()->CloseButton()->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(shown.size(), QSize(418, 330));
    const QRect over =
        with_main ? main.frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(shown.center(), over.center()) << with_main;
  }
  // `main` is a local of this test, so its registered pointer is cleared before it dangles.
  SetMainWindow(nullptr, nullptr, nullptr);
}

TEST_F(ChromeTest, WhatAnEventHandlerThrowsGoesToTheProgramsHandler) {
  std::vector<std::string> handled;
  ts_client::SetUiExceptionHandler(
      [&](std::exception_ptr e) { handled.push_back(ts_client::ExceptionMessage(e)); });
  // Both callbacks run from the event loop and so throw inside notify. That the second one runs at
  // all shows that the first exception did not end the loop. The thrown int has no message of its
  // own and is reported with the general text.
  QTimer::singleShot(0, [] { throw std::runtime_error("磁盘已满"); });
  QTimer::singleShot(0, [] { throw 7; });
  EXPECT_TRUE(Pump([&] { return handled.size() == 2; }));
  EXPECT_EQ(handled, (std::vector<std::string>{"磁盘已满", "未知异常"}));
  // The handler holds a reference to the local vector and must be gone before the vector is.
  ts_client::SetUiExceptionHandler(nullptr);
}

}  // namespace
}  // namespace quillon
