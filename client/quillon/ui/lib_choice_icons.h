// The images of the library choice and its picker, drawn rather than
// shipped: the sign-in image on the account button, and the search button
// inside the picker's search field.
#pragma once

#include <QIcon>

namespace quillon {

QIcon PersonIcon();
QIcon SearchIcon();

}  // namespace quillon
