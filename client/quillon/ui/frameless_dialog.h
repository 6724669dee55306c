// TFramelessDialog: the base of the client's modal windows. It wears the
// client's frame (client/quillon/ui/window_frame.h) with a close button,
// has its Part's client size, fixed, and comes up centred on its parent's
// window: the one given, else the main window, else the screen. Its title
// bar's close button, like Escape, rejects it.
//
//   class TFraLogin : public TFramelessDialog {
//     TFraLogin(QWidget* parent) : TFramelessDialog("用户登录", {418, 330}, parent) {
//       auto* column = new QVBoxLayout(Body());
//       ...
//     }
//   };
//   TFraLogin dialog(parent);
//   if (dialog.exec() == QDialog::Accepted) ...
#pragma once

#include <QDialog>
#include <QSize>

#include "client/quillon/ui/window_frame.h"

namespace quillon {

class TFramelessDialog : public QDialog {
 public:
  TFramelessDialog(const QString& title, QSize client_size, QWidget* parent = nullptr);

  TWindowFrame* Frame() const { return frame_; }
  TTitleBar* TitleBar() const { return frame_->TitleBar(); }
  QWidget* Body() const { return frame_->Body(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TWindowFrame* frame_ = nullptr;
  bool placed_ = false;
};

// Moves `window` so that it is centred on `over` (a window), or on the
// available area of the screen when `over` is null.
void CentreWindow(QWidget* window, QWidget* over);

// The window a new window of the client comes up over: `parent`'s window
// when given, else the main window when there is one.
QWidget* OwnerWindow(QWidget* parent);

}  // namespace quillon
