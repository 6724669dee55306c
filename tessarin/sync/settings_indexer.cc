/*
 * Passes index work to whichever indexer the settings hold at the moment of the call, taking
 * ownership of the item.
 */
#include "tessarin/sync/settings_indexer.h"

#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/indexer/indexer.h"

namespace tessarin {

void PostToSettingsIndexer(std::any item) {
  if (CIndexer* indexer = CModelSysSetting::Instance()->GetIndexer()) {
    indexer->PushMsg(std::move(item));
    return;
  }
  QV_LOG_WARNING << "No indexer runs, index work dropped";
}

}  // namespace tessarin
