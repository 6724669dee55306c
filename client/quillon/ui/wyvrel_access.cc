/*
 * Chooses between a placed library and the bridge's, and passes each placement on to the project
 * manager as well.
 */
#include "client/quillon/ui/wyvrel_access.h"

#include "client/quillon/biz/project_manager.h"
#include "client/quillon/bridge/core_manager.h"

namespace quillon {

namespace {

TWyvrelLib* placed = nullptr;

}  // namespace

TWyvrelLib& WyvrelLib() { return placed ? *placed : CoreManager().Lib(); }

void SetWyvrelLib(TWyvrelLib* lib) {
  placed = lib;
  ProjectManager().SetLib(lib);
}

}  // namespace quillon
