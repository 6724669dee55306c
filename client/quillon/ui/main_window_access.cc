/*
 * One static record holds the window and its two callbacks; SetMainWindow replaces it whole and
 * the other functions read it. QPointer turns null when the window is destroyed, so the callbacks
 * kept beside it are then no longer run.
 */
#include "client/quillon/ui/main_window_access.h"

#include <QPointer>

namespace quillon {

namespace {

struct Registered {
  QPointer<QWidget> window;
  std::function<void()> update_logon_info;
  std::function<void()> manage_my_lib;
};

Registered& Main() {
  static Registered main;
  return main;
}

}  // namespace

QWidget* MainWindow() { return Main().window; }

void MainWindowUpdateLogonInfo() {
  if (Main().window && Main().update_logon_info) Main().update_logon_info();
}

void MainWindowManageMyLib() {
  if (Main().window && Main().manage_my_lib) Main().manage_my_lib();
}

void SetMainWindow(QWidget* window, std::function<void()> update_logon_info,
                   std::function<void()> manage_my_lib) {
  Main() = {window, std::move(update_logon_info), std::move(manage_my_lib)};
}

}  // namespace quillon
