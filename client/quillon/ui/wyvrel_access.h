// The document library as the windows call it: the bridge's
// (client/quillon/bridge/core_manager.h), made on first use, unless another
// was put in place, as tests put a scripted one. Set it before any window
// or background job asks for it; it must outlive them.
#pragma once

#include "client/quillon/bridge/wyvrel_lib.h"

namespace quillon {

TWyvrelLib& WyvrelLib();

// Also the project manager's (TProjectManager::SetLib); null gives both the
// bridge's again.
void SetWyvrelLib(TWyvrelLib* lib);

}  // namespace quillon
