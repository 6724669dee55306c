// The current group's id, kept in "conf/group.config".
#include <cstdio>
#include <fstream>

#include "platform/textfile.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/model/model_library.h"

// Reads only the first line. A missing or empty file leaves the current group id as it is.
void CModelLibrary::LoadGroupID() {
  std::ifstream in(GetWorkPath() + "/conf/group.config");
  std::string line;
  if (!in || !std::getline(in, line)) return;
  // getline removes only the line feed, so a file with Windows line ends would leave a carriage
  // return in the id.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) CModelSysSetting::Instance()->SetGroupID(line);
}

// Writes the file only; the id in CModelSysSetting is not changed.
void CModelLibrary::SaveGroupID(const std::string& group_id) {
  const std::string path = GetWorkPath() + "/conf/group.config";
  if (!ts_platform::WriteTextFile(path, group_id))
    QV_LOG_ERROR << "Save group id failed! " << path;
}

void CModelLibrary::ClearGroupID() {
  std::remove((GetWorkPath() + "/conf/group.config").c_str());
  CModelSysSetting::Instance()->SetGroupID("");
}
