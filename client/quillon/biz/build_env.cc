/*
 * Supplies a build's collaborators: each accessor prefers what is set in the struct and otherwise
 * asks for the process-wide one at the time of the call.
 */
#include "client/quillon/biz/build_env.h"

#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/bridge/core_manager.h"

namespace quillon {

TProjectManager& TBuildEnv::Projects() const { return projects ? *projects : ProjectManager(); }

TWyvrelLib& TBuildEnv::Lib() const { return lib ? *lib : CoreManager().Lib(); }

TLogManager& TBuildEnv::Usage() const { return usage ? *usage : LogManager(); }

std::time_t TBuildEnv::UtcNow() const { return utc_now ? utc_now() : std::time(nullptr); }

}  // namespace quillon
