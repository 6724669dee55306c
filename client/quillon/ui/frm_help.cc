// A stand-in until the help window lands: nothing is shown.
#include "client/quillon/ui/frm_help.h"

namespace quillon {

void TFrmHelp::DoPopup(QWidget*) {}

}  // namespace quillon
