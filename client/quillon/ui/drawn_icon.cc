/*
 * Runs the caller's paint function once on a transparent pixmap and wraps the result as an icon.
 */
#include "client/quillon/ui/drawn_icon.h"

#include <QPixmap>

namespace quillon {

QIcon DrawnIcon(int size, const std::function<void(QPainter&)>& draw) {
  // Size 16 gives 32 by 32 device pixels, still painted in coordinates 0 to 16.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap goes into the icon.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  return QIcon(pixmap);
}

}  // namespace quillon
