// TTitleBar: the title bar that every window of the client draws itself,
// since the windows carry no decoration of the system.
//
//   [logo] title [left widgets]          [right widgets] [—] [□] [✕]
//
// A press and drag on the bar, on its title or on a widget handed to
// DragWith moves the window. The buttons come as asked: close closes the
// window (a dialog's close rejects it), minimise minimises it; maximise is
// a checkable button that does nothing of its own, since a window that
// maximises itself also changes its own frame (TWindowFrame).
#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;

namespace quillon {

class TTitleBar : public QWidget {
 public:
  static constexpr int kHeight = 40;
  enum Button { kClose = 1, kMinimize = 2, kMaximize = 4 };

  TTitleBar(const QString& title, int buttons, QWidget* parent);

  QLabel* TitleText() const { return title_; }
  // Null when not asked for.
  QToolButton* CloseButton() const { return close_; }
  QToolButton* MinButton() const { return min_; }
  QToolButton* MaxButton() const { return max_; }

  // Shows `logo` before the title.
  QLabel* SetLogo(const QPixmap& logo);
  // Places `widget` after the title, or before the buttons.
  void AddLeft(QWidget* widget, int stretch = 0);
  void AddRight(QWidget* widget);
  // A press and drag on `widget` moves the window too.
  void DragWith(QWidget* widget);

  bool IsDragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* MakeButton(int which);
  // The three steps of a drag; true when the event was one of them.
  bool Drag(QMouseEvent* event);

  QHBoxLayout* row_ = nullptr;
  int left_end_ = 0;  // where AddLeft puts the next widget
  int right_at_ = 0;  // where AddRight puts the next widget
  QLabel* title_ = nullptr;
  QLabel* logo_ = nullptr;
  QPointer<QToolButton> close_, min_, max_;
  bool dragging_ = false;
  QPoint grab_offset_;  // from the window's corner to the press
};

}  // namespace quillon
