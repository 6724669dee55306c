#include "client/quillon/ui/lib_choice_icons.h"

#include <QPainter>
#include <QPixmap>

#include <functional>

#include "client/quillon/ui/window_colors.h"

namespace quillon {

namespace {

// A square icon of `size` pixels, drawn at twice the resolution.
QIcon Drawn(int size, const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return QIcon(pixmap);
}

}  // namespace

QIcon PersonIcon() {
  return Drawn(18, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kTitleColor);
    p.drawEllipse(QRectF(5.5, 1.5, 7, 7));
    p.drawChord(QRectF(2, 9.5, 14, 14), 0, 180 * 16);
  });
}

QIcon SearchIcon() {
  return Drawn(16, [](QPainter& p) {
    p.setPen(QPen(kHintColor, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(2.5, 2.5, 8.5, 8.5));
    p.drawLine(QPointF(10.2, 10.2), QPointF(13.8, 13.8));
  });
}

}  // namespace quillon
