// Icons drawn rather than shipped: a square canvas at twice the
// resolution, so that they stay sharp on high-density screens.
#pragma once

#include <QIcon>
#include <QPainter>

#include <functional>

namespace quillon {

// A square icon of `size` pixels; draw paints it in those pixels'
// coordinates, antialiased.
QIcon DrawnIcon(int size, const std::function<void(QPainter&)>& draw);

}  // namespace quillon
