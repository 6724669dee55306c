// TFrmHelp, the help window: what the program does, and the help page.
#pragma once

#include <QWidget>

namespace quillon {

class TFrmHelp {
 public:
  // Shows the window modally over `aParent`'s window (else the main window).
  static void DoPopup(QWidget* aParent = nullptr);
};

}  // namespace quillon
