/*
 * Turns a plain window into a framed one. The constructor makes the frame the sole item of the
 * window's layout and stacks title bar and body inside it; SetOuterMargin insets that stack, and
 * paintEvent paints the uncovered rim from the same margin.
 */
#include "client/quillon/ui/window_frame.h"

#include <QPainter>
#include <QVBoxLayout>

#include "client/quillon/ui/window_colors.h"

namespace quillon {

TWindowFrame::TWindowFrame(QWidget* window, const QString& title, int buttons)
    : QWidget(window) {
  Qt::WindowFlags flags = window->windowFlags() | Qt::FramelessWindowHint;
  // A type of Qt::Widget names no window kind; dialogs and other kinds keep theirs.
  if ((flags & Qt::WindowType_Mask) == Qt::Widget) flags |= Qt::Window;
  window->setWindowFlags(flags);
  window->setWindowTitle(title);
  auto* whole = new QVBoxLayout(window);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(this);

  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  title_bar_ = new TTitleBar(title, buttons, this);
  column->addWidget(title_bar_);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("Body"));
  column->addWidget(body_, 1);
  // Needs the column layout above, since it goes through layout().
  SetOuterMargin(0);
}

void TWindowFrame::SetOuterMargin(int margin) {
  margin_ = margin;
  // One pixel more for the outline.
  layout()->setContentsMargins(margin + 1, margin + 1, margin + 1, margin + 1);
  update();
}

void TWindowFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kShadeColor);
  const QRect outline = rect().adjusted(margin_, margin_, -margin_, -margin_);
  p.fillRect(outline, kBodyColor);
  p.setPen(kBorderColor);
  p.drawRect(outline.adjusted(0, 0, -1, -1));
}

}  // namespace quillon
