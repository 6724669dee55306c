/*
 * Draws an overlay from four widgets and keeps it fitted to its parent. A parent resize reaches
 * the cover through an event filter; setting the cover's geometry leads to its own resize event,
 * which places the parts again. The dim, the box and the spinner let the mouse through, while the
 * cover accepts it and can turn a left drag into a window move. The spinner's timer advances a
 * step and asks for a repaint.
 */
#include "client/framework/hud/hud_widgets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>

namespace ts_client {

namespace {

constexpr int kSpokes = 12;
constexpr int kSpinIntervalMs = 80;

}  // namespace

THudCover::THudCover(QWidget* parent) : QWidget(parent) {
  if (parent) {
    setGeometry(parent->rect());
    // Qt does not resize a child along with its parent outside a layout, so the cover has to watch
    // for the parent's resize itself.
    parent->installEventFilter(this);
  }
}

bool THudCover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void THudCover::mousePressEvent(QMouseEvent* event) {
  // An ignored mouse event would go on to the parent widget, so even a press that starts no drag
  // is accepted.
  event->accept();
  if (!drags_window_ || event->button() != Qt::LeftButton) return;
  dragging_ = true;
  // A press at (500, 300) with the frame's corner at (400, 250) gives (100, 50); a move to (520,
  // 310) then puts the corner at (420, 260). The frame's corner is used because move() places a
  // window by its frame.
  grab_offset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void THudCover::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (dragging_) window()->move(event->globalPosition().toPoint() - grab_offset_);
}

void THudCover::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  dragging_ = false;
}

void THudCover::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void THudCover::wheelEvent(QWheelEvent* event) { event->accept(); }

void THudCover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void THudCover::SetParts(QWidget* fill, QWidget* centre) {
  fill_ = fill;
  centre_ = centre;
  Relayout();
}

void THudCover::Relayout() {
  if (fill_) fill_->setGeometry(rect());
  // A cover 420 wide puts a part 150 wide at x = 135. A part larger than the cover gets a negative
  // offset and sticks out on both sides.
  if (centre_)
    centre_->move((width() - centre_->width()) / 2, (height() - centre_->height()) / 2);
}

THudDim::THudDim(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void THudDim::SetOpacity(float opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void THudDim::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(opacity_ * 255))));
}

THudBox::THudBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void THudBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The half-pixel inset puts the one-pixel outline on pixel centres, so its straight edges stay
  // sharp under antialiasing.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter.fillPath(box, QColor(255, 255, 255, 240));
  painter.setPen(QColor(0, 0, 0, 40));
  painter.drawPath(box);
}

THudSpinner::THudSpinner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(kSize, kSize);
  timer_.setInterval(kSpinIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    // Twelve steps of 80 ms make one turn in 960 ms.
    step_ = (step_ + 1) % kSpokes;
    update();
  });
  timer_.start();
}

void THudSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const double outer = kSize * 0.30, inner = kSize * 0.15;
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at step_ is the brightest; the ones behind it fade.
    const int age = (step_ - i + kSpokes) % kSpokes;
    QColor color(40, 110, 200);
    // Adding kSpokes before the remainder keeps the age from going negative: with step_ 2, spoke
    // 11 has age 3 and alpha 0.8.
    color.setAlphaF(1.0 - 0.8 * age / kSpokes);
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    const double angle = 2 * M_PI * i / kSpokes;
    painter.drawLine(QPointF(inner * std::sin(angle), -inner * std::cos(angle)),
                     QPointF(outer * std::sin(angle), -outer * std::cos(angle)));
  }
}

}  // namespace ts_client
