// The project's cloud libraries as the document library keeps them: the
// sync requests and the two state calls of a build's library stage.
#include <algorithm>
#include <limits>

#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/usage_log.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/core_manager.h"

namespace quillon {

namespace {

struct ProjectLib {
  std::string id;
  bool is_term;
};

void AppendIds(const std::string& joined, bool is_term, std::vector<ProjectLib>* libs) {
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find(',', start);
    if (end == std::string::npos) end = joined.size();
    std::string id = joined.substr(start, end - start);
    id.erase(0, id.find_first_not_of(' '));
    id.erase(id.find_last_not_of(' ') + 1);
    if (!id.empty()) libs->push_back({id, is_term});
    start = end + 1;
  }
}

// Only the kinds the project uses: a build names no other library, and
// should not wait for one.
std::vector<ProjectLib> SelectedLibs(const CVariant& project) {
  std::vector<ProjectLib> libs;
  if (VarAsBool(VarItem(project, "termLibsSelected")))
    AppendIds(VarAsText(VarItem(project, "termLibs")), true, &libs);
  if (VarAsBool(VarItem(project, "corpusLibsSelected")))
    AppendIds(VarAsText(VarItem(project, "corpusLibs")), false, &libs);
  return libs;
}

// Sums of many libraries may pass what the 32-bit counts hold.
int32_t Clamped(int64_t n) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Runs `walk`; what it throws is logged after `failure`. False then.
template <typename F>
bool Guarded(const char* failure, F&& walk) {
  try {
    walk();
    return true;
  } catch (const std::exception& e) {
    TLogOpertion::DLog(std::string(failure) + e.what());
  } catch (...) {
    TLogOpertion::DLog(std::string(failure) + "unknown exception");
  }
  return false;
}

const char kStateFailed[] = "获取Tarmek同步状态 发生错误：";
const char kStateEnd[] = "获取Tarmek库同步信息结束：(%s)";

}  // namespace

TWyvrelLib& TProjectManager::Lib() const { return lib_ ? *lib_ : CoreManager().Lib(); }

void TProjectManager::SyncProjectTarmekLib(const CVariant& aProject) {
  const std::vector<ProjectLib> libs = SelectedLibs(aProject);
  TLogOpertion::DLog("同步Tarmek库开始：(%s)", DebugTimeText().c_str());
  Guarded("同步Tarmek库 发生错误：", [&] {
    for (const ProjectLib& lib : libs) Lib().SyncLib(lib.id, lib.is_term);
  });
  TLogOpertion::DLog("同步Tarmek库结束：(%s)", DebugTimeText().c_str());
}

void TProjectManager::GetSyncProjectTarmekLibInfo(const CVariant& aProject, bool& aComplated,
                                                  int32_t& aTotalLocalCount,
                                                  int32_t& aTotalServerCount) {
  const std::vector<ProjectLib> libs = SelectedLibs(aProject);
  TLogOpertion::DLog("获取Tarmek库同步信息开始：(%s)", DebugTimeText().c_str());
  bool complete = true;
  int64_t local = 0, server = 0;
  const bool walked = Guarded(kStateFailed, [&] {
    for (const ProjectLib& lib : libs) {
      const TLibSyncInfo info = Lib().GetLibSyncInfo(lib.id, lib.is_term);
      local += info.LocalCount;
      server += info.ServerCount;
      complete = complete && info.Complete;
    }
  });
  aComplated = complete || !walked;
  aTotalLocalCount = Clamped(local);
  aTotalServerCount = Clamped(server);
  TLogOpertion::DLog(kStateEnd, DebugTimeText().c_str());
}

void TProjectManager::GetSyncProjectTarmekLibLocalInfo(const CVariant& aProject,
                                                       bool& aComplated,
                                                       int32_t& aTotalLocalCount) {
  const std::vector<ProjectLib> libs = SelectedLibs(aProject);
  TLogOpertion::DLog("获取Tarmek库同步本地信息开始：(%s)", DebugTimeText().c_str());
  bool complete = true;
  int64_t local = 0;
  const bool walked = Guarded(kStateFailed, [&] {
    for (const ProjectLib& lib : libs) {
      const TLibSyncInfo info = Lib().GetLibLocalSyncInfo(lib.id, lib.is_term);
      local += info.LocalCount;
      complete = complete && info.Complete;
    }
  });
  aComplated = complete || !walked;
  aTotalLocalCount = Clamped(local);
  TLogOpertion::DLog(kStateEnd, DebugTimeText().c_str());
}

}  // namespace quillon
