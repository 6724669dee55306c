// TFrmHelp, the help window: what the program does, and a button that
// opens the help page (the "help" endpoint) in the browser.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QWidget>

#include "client/quillon/ui/frameless_dialog.h"

namespace quillon {

class TFrmHelp : public TFramelessDialog {
 public:
  static constexpr QSize kClientSize{619, 258};
  static constexpr char kDescription[] =
      "        Quillon可以分析原稿重复率，匹配术语和语料，并生成过滤了重复的表格样式派发稿，"
      "从而节约您20%~40%的翻译成本！";

  // Shows the window modally over `aParent`'s window (else the main window).
  static void DoPopup(QWidget* aParent = nullptr);

  explicit TFrmHelp(QWidget* parent = nullptr);

  QLabel* Text2 = nullptr;               // the description
  QPushButton* CornerButton1 = nullptr;  // "查看帮助"
};

}  // namespace quillon
