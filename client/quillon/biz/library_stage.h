// The first stage of a to-translate build: bringing the project's chosen
// cloud libraries up to date before the builder matches against them.
//
// When the libraries are complete and not behind the platform, nothing is
// synchronised or polled. Otherwise each library is asked to synchronise,
// and their local state is polled every 500 ms until they are complete or
// more than 300 whole seconds have passed; the build goes on either way.
// There is no cancel: the progress window stays up meanwhile, showing the
// local count out of the platform's (out of local + 100 when the platform
// counts none) and the seconds taken. Runs on the build's worker thread.
#pragma once

#include "client/framework/cvariant.h"
#include "client/framework/server_access.h"
#include "client/quillon/biz/build_view.h"

namespace quillon {

class TProjectManager;

inline constexpr int kLibraryPollMs = 500;
inline constexpr int kLibraryStageLimitS = 300;
inline constexpr char kPreparingCorpusText[] = "正在准备语料...";

void RunLibraryStage(TProjectManager& aProjects, const CVariant& aProject,
                     const TServerAccess::Clock& aClock, const TBuildPoster& aPoster);

}  // namespace quillon
