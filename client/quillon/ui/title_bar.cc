#include "client/quillon/ui/title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/quillon/ui/quillon_application.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

constexpr int kIconPixels = 14;

// The buttons' glyphs, drawn rather than taken from a font, which may not
// hold them.
QIcon DrawButtonIcon(int which, bool checked) {
  const int size = kIconPixels;
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double lo = 2.5, hi = size - 2.5;
  switch (which) {
    case TTitleBar::kClose:
      p.drawLine(QPointF(lo, lo), QPointF(hi, hi));
      p.drawLine(QPointF(hi, lo), QPointF(lo, hi));
      break;
    case TTitleBar::kMinimize:
      p.drawLine(QPointF(lo, size / 2.0 + 1), QPointF(hi, size / 2.0 + 1));
      break;
    default:
      if (checked) {  // restore: two windows
        p.drawRect(QRectF(lo, lo + 3, hi - lo - 3, hi - lo - 3));
        p.drawPolyline(QPolygonF({QPointF(lo + 3, lo + 3), QPointF(lo + 3, lo),
                                  QPointF(hi, lo), QPointF(hi, hi - 3), QPointF(hi - 3, hi - 3)}));
      } else {
        p.drawRect(QRectF(lo, lo, hi - lo, hi - lo));
      }
  }
  return QIcon(pixmap);
}

const QIcon& ButtonIcon(int which, bool checked = false) {
  static const QIcon icons[] = {DrawButtonIcon(TTitleBar::kClose, false),
                                DrawButtonIcon(TTitleBar::kMinimize, false),
                                DrawButtonIcon(TTitleBar::kMaximize, false),
                                DrawButtonIcon(TTitleBar::kMaximize, true)};
  return icons[which == TTitleBar::kClose ? 0 : which == TTitleBar::kMinimize ? 1 : checked ? 3 : 2];
}

}  // namespace

TTitleBar::TTitleBar(const QString& title, int buttons, QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(14, 0, 0, 0);
  row_->setSpacing(8);
  title_ = new QLabel(title, this);
  title_->setFont(ClientFont(15, true));
  title_->setStyleSheet(QStringLiteral("color: white;"));
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row_->addWidget(title_);
  left_end_ = row_->count();
  row_->addStretch(1);
  right_at_ = row_->count();
  for (int which : {kMinimize, kMaximize, kClose})
    if (buttons & which) row_->addWidget(MakeButton(which));
}

QToolButton* TTitleBar::MakeButton(int which) {
  auto* button = new QToolButton(this);
  button->setFixedSize(kHeight + 6, kHeight);
  button->setIcon(ButtonIcon(which));
  button->setIconSize(QSize(kIconPixels, kIconPixels));
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  const char* hover = which == kClose ? "#e04848" : "rgba(255, 255, 255, 50)";
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                       "QToolButton:hover { background: %1; }")
                            .arg(QLatin1String(hover)));
  switch (which) {
    case kClose:
      close_ = button;
      button->setToolTip(QStringLiteral("关闭"));
      connect(button, &QToolButton::clicked, this, [this] { window()->close(); });
      break;
    case kMinimize:
      min_ = button;
      button->setToolTip(QStringLiteral("最小化"));
      connect(button, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
      break;
    default:
      max_ = button;
      button->setCheckable(true);
      button->setToolTip(QStringLiteral("最大化"));
      connect(button, &QToolButton::toggled, this, [button](bool on) {
        button->setIcon(ButtonIcon(kMaximize, on));
        button->setToolTip(on ? QStringLiteral("还原") : QStringLiteral("最大化"));
      });
  }
  return button;
}

QLabel* TTitleBar::SetLogo(const QPixmap& logo) {
  if (!logo_) {
    logo_ = new QLabel(this);
    logo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->insertWidget(0, logo_);
    ++left_end_;
    ++right_at_;
  }
  logo_->setPixmap(logo);
  return logo_;
}

void TTitleBar::AddLeft(QWidget* widget, int stretch) {
  row_->insertWidget(left_end_++, widget, stretch);
  ++right_at_;
}

void TTitleBar::AddRight(QWidget* widget) { row_->insertWidget(right_at_++, widget); }

void TTitleBar::DragWith(QWidget* widget) { widget->installEventFilter(this); }

void TTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kTitleColor);
}

bool TTitleBar::Drag(QMouseEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() != Qt::LeftButton) return false;
      dragging_ = true;
      grab_offset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
      return true;
    case QEvent::MouseMove:
      if (!dragging_) return false;
      window()->move(event->globalPosition().toPoint() - grab_offset_);
      return true;
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

void TTitleBar::mousePressEvent(QMouseEvent* event) {
  if (!Drag(event)) QWidget::mousePressEvent(event);
}

void TTitleBar::mouseMoveEvent(QMouseEvent* event) {
  if (!Drag(event)) QWidget::mouseMoveEvent(event);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!Drag(event)) QWidget::mouseReleaseEvent(event);
}

bool TTitleBar::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      // The drag handles' own clicks still happen; a handle only adds the move.
      Drag(static_cast<QMouseEvent*>(event));
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillon
