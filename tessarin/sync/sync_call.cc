/*
 * Fills in the request fields common to update and commit, reading time-out, API version and group
 * from the settings anew for each call.
 */
#include "tessarin/sync/sync_call.h"

#include <string>

#include "tessarin/common/model_sys_setting.h"

namespace tessarin {

void AddSyncFields(tessarin::PlatformCall& call) {
  CModelSysSetting* settings = CModelSysSetting::Instance();
  const std::string group = settings->GetGroupID();
  call.Timeout(settings->GetSyncReqTimeout())
      .Field("type", "3")
      .Field("is_bson", "1")
      .Field("is_zip", "1")
      .Field("ver", settings->GetApiVersion())
      .Field("group_id", group.empty() ? std::string("0") : group);
}

}  // namespace tessarin
