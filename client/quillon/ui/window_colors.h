// The colours the client's windows share.
#pragma once

#include <QColor>

namespace quillon {

inline const QColor kTitleColor(38, 110, 196);    // title bars, the main buttons
inline const QColor kBorderColor(150, 165, 185);  // a window's outline
inline const QColor kShadeColor(214, 220, 229);   // the outer margin around a frame
inline const QColor kBodyColor(255, 255, 255);    // a window's body
inline const QColor kPanelColor(242, 245, 249);   // panels inside a body
inline const QColor kTextColor(32, 36, 40);
inline const QColor kHintColor(120, 128, 138);    // secondary texts

}  // namespace quillon
