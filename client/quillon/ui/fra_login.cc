// A stand-in until the sign-in dialog lands: nobody signs in.
#include "client/quillon/ui/fra_login.h"

namespace quillon {

bool TFraLogin::Logon(QWidget*) { return false; }

}  // namespace quillon
