// The current group: its id in "conf/group.config" and the refresh of its
// libraries from the platform.
#include <fstream>

#include "common/common_utils.h"
#include "common/model_sys_setting.h"
#include "model/model_library.h"

void CModelLibrary::LoadGroupID() {
  std::ifstream in(GetWorkPath() + "/conf/group.config");
  std::string line;
  if (!in || !std::getline(in, line)) return;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) CModelSysSetting::Instance()->SetGroupID(line);
}

// The platform's group calls are not part of this library yet: until they
// are, the group map keeps what it holds and nothing changes.
int CModelLibrary::UpdateGroupLibraryList(const std::string& /*group_id*/) { return 0; }
