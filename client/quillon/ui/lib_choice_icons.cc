/*
 * Both icons are painting functions handed to DrawnIcon, whose first argument, 18 or 16, bounds
 * the coordinates they draw in.
 */
#include "client/quillon/ui/lib_choice_icons.h"

#include "client/quillon/ui/drawn_icon.h"
#include "client/quillon/ui/window_colors.h"

namespace quillon {

QIcon PersonIcon() {
  return DrawnIcon(18, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kTitleColor);
    p.drawEllipse(QRectF(5.5, 1.5, 7, 7));
    // Angles are in sixteenths of a degree, so this fills the upper half, flat at y 16.5.
    p.drawChord(QRectF(2, 9.5, 14, 14), 0, 180 * 16);
  });
}

QIcon SearchIcon() {
  return DrawnIcon(16, [](QPainter& p) {
    p.setPen(QPen(kHintColor, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(2.5, 2.5, 8.5, 8.5));
    p.drawLine(QPointF(10.2, 10.2), QPointF(13.8, 13.8));
  });
}

}  // namespace quillon
