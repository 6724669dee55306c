// TWindowFrame: the frame every window of the client wears, the one piece
// they all share. Made on a window, it takes away the system's decoration
// and becomes the window's whole content:
//
//   outer margin (a shade, 0 by default)
//     outline (1 px)
//       TTitleBar            the title, drag to move, the buttons asked for
//       Body()               the window's own controls go here
//
// The window stays opaque and paints all of it: a see-through window needs
// a compositing manager, without which its clear parts come out black. The
// window's size is its client size; the title bar lies inside it.
//
//   auto* frame = new TWindowFrame(this, "用户登录", TTitleBar::kClose);
//   auto* column = new QVBoxLayout(frame->Body());
#pragma once

#include <QWidget>

#include "client/quillon/ui/title_bar.h"

namespace quillon {

class TWindowFrame : public QWidget {
 public:
  TWindowFrame(QWidget* window, const QString& title, int buttons);

  TTitleBar* TitleBar() const { return title_bar_; }
  QWidget* Body() const { return body_; }

  // The shaded gap between the window's edge and the outline.
  void SetOuterMargin(int margin);
  int OuterMargin() const { return margin_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TTitleBar* title_bar_ = nullptr;
  QWidget* body_ = nullptr;
  int margin_ = 0;
};

}  // namespace quillon
