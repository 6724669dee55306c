#include "tessarin/sync/settings_indexer.h"

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"

namespace tessarin {

void PostToSettingsIndexer(std::any item) {
  (void)item;
  QV_LOG_WARNING << "No indexer runs, index work dropped";
}

}  // namespace tessarin
