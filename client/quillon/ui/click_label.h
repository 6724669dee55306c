// TClickLabel: a label that acts on a click (a press and a release inside
// it with the left button), as the main window's user name does.
#pragma once

#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace quillon {

class TClickLabel : public QLabel {
 public:
  using QLabel::QLabel;

  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click && OnClick) OnClick();
  }

 private:
  bool pressed_ = false;
};

}  // namespace quillon
