// TQuillonApplication: the client's application object.
//
// It gives every window the client's look: the Fusion style, and the font
// family "微软雅黑" that the windows ask for, for which Noto Sans CJK SC
// stands in here. And it takes what an event handler throws before it
// reaches Qt's event loop, which cannot carry it: the exception goes to the
// program's handler (client/framework/hud/ui_exception.h), by default an
// Error line in the log and an error box.
#pragma once

#include <QApplication>
#include <QFont>

namespace quillon {

// The family every window of the client uses.
inline constexpr char kClientFontFamily[] = "微软雅黑";

// The client's font at a pixel size.
QFont ClientFont(int pixels, bool bold = false);

class TQuillonApplication : public QApplication {
 public:
  // `argc` must outlive the object (Qt keeps a reference).
  TQuillonApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillon
