// The widgets a cover is made of (client/framework/hud/hud_controls.h).
//
// THudCover fills its parent and follows it when the parent is resized;
// it takes every mouse press, so that nothing under it can be clicked, and
// on a window of its own it moves the window with the mouse. THudDim is the
// dimming rectangle, black at an opacity; THudBox the centre box, a light
// panel so that the spinner and the message read over any background;
// THudSpinner the running activity indicator.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ts_client {

class THudCover : public QWidget {
 public:
  // Fills `parent` from the start.
  explicit THudCover(QWidget* parent);

  // A press and drag on the cover moves the window it lies in.
  void SetDragsWindow(bool on) { drags_window_ = on; }
  // The widget stretched over the whole cover and the one kept in its
  // middle; Relayout places them again (after the middle one's resize).
  void SetParts(QWidget* fill, QWidget* centre);
  void Relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> fill_, centre_;
  bool drags_window_ = false;
  bool dragging_ = false;
  QPoint grab_offset_;  // from the window's corner to the press
};

class THudDim : public QWidget {
 public:
  explicit THudDim(QWidget* parent);

  float Opacity() const { return opacity_; }
  void SetOpacity(float opacity);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  float opacity_ = 0.2f;
};

class THudBox : public QWidget {
 public:
  explicit THudBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class THudSpinner : public QWidget {
 public:
  static constexpr int kSize = 50;

  explicit THudSpinner(QWidget* parent);

  bool IsRunning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int step_ = 0;  // which of the spokes is the brightest
};

}  // namespace ts_client
