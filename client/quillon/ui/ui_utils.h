// TUiUtils: the four message boxes of the client, over QMessageBox. Each is
// modal, titled with the application's name, comes up over the active
// window (else the main window), and returns once the user has answered.
//
//   if (TUiUtils::QueryMessageOfYesNo("确定移除该文件吗？")) Remove();
#pragma once

#include <QString>

namespace quillon {

class TUiUtils {
 public:
  TUiUtils() = delete;

  // A plain box with OK ("确定"); the window it comes over is brought to
  // the front and activated first.
  static void ShowMessage(const QString& aText);
  // One button, Cancel ("取消"), the default.
  static void ShowMessageOfCancel(const QString& aText);
  // An error box with one button, OK, the default.
  static void ShowMessageOfError(const QString& aText);
  // Yes ("是") and No ("否"), No the default, so that Enter or Escape
  // answers No; true when the user chose Yes.
  static bool QueryMessageOfYesNo(const QString& aText);
};

}  // namespace quillon
