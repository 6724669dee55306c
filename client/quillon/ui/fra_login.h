// TFraLogin, the sign-in dialog: the platform account and the library
// side, both, before the account is remembered.
#pragma once

#include <QWidget>

namespace quillon {

class TFraLogin {
 public:
  // Makes the dialog, shows it modally over `aParent`'s window (else the
  // main window), frees it; true when the user signed in during this
  // showing.
  static bool Logon(QWidget* aParent = nullptr);
};

}  // namespace quillon
