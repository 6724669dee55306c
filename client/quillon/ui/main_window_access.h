// The main window as the other windows reach it: the window itself (to
// come up centred on it), and the two things of it that other windows
// call: the refresh of its sign-in display and its library manager page.
// The main window puts itself in place when it is made; while there is
// none (it is gone, or a test shows a dialog alone) each call does
// nothing.
#pragma once

#include <QWidget>

#include <functional>

namespace quillon {

QWidget* MainWindow();
// TFrmMain::Ui_UpdateLogonInfo.
void MainWindowUpdateLogonInfo();
// TFrmMain::btnManageMyLibClick.
void MainWindowManageMyLib();

// Called by the main window.
void SetMainWindow(QWidget* window, std::function<void()> update_logon_info,
                   std::function<void()> manage_my_lib);

}  // namespace quillon
