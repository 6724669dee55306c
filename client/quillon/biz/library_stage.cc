#include "client/quillon/biz/library_stage.h"

#include <cstdint>

#include "client/quillon/biz/project_manager.h"

namespace quillon {

namespace {

// The largest local count that the "out of local + 100" display can add to.
constexpr int32_t kMaxLocal = INT32_MAX - 100;

}  // namespace

void RunLibraryStage(TProjectManager& aProjects, const CVariant& aProject,
                     const TServerAccess::Clock& aClock, const TBuildPoster& aPoster) {
  const uint64_t start = aClock.now_ms();
  aPoster.SetText(kPreparingCorpusText);
  aPoster.UpdateProcess(0, 100);

  bool complete = false;
  int32_t local = 0, server = 0;
  aProjects.GetSyncProjectTarmekLibInfo(aProject, complete, local, server);
  if (complete && local >= server) return;

  aProjects.SyncProjectTarmekLib(aProject);
  for (;;) {
    const uint64_t seconds = (aClock.now_ms() - start) / 1000;
    if (seconds > kLibraryStageLimitS) return;
    complete = false;
    local = 0;
    aProjects.GetSyncProjectTarmekLibLocalInfo(aProject, complete, local);
    if (complete) return;
    aPoster.UpdateProcess(local, server != 0         ? server
                                 : local > kMaxLocal ? INT32_MAX
                                                     : local + 100);
    aPoster.UpdateSubTitle(FormatCount("已用时 %d 秒；", static_cast<int32_t>(seconds)));
    aClock.sleep_ms(kLibraryPollMs);
  }
}

}  // namespace quillon
