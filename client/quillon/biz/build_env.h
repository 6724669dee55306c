// What a build works with: the project store, the document library, the
// usage events and the clocks. Each left unset is the process's own, so
// the client makes a build with TBuildEnv() and tests give theirs.
#pragma once

#include <ctime>
#include <functional>

#include "client/framework/server_access.h"

namespace quillon {

class TLogManager;
class TProjectManager;
class TWyvrelLib;

struct TBuildEnv {
  TProjectManager* projects = nullptr;  // ProjectManager()
  TWyvrelLib* lib = nullptr;            // CoreManager().Lib()
  TLogManager* usage = nullptr;         // LogManager()
  // What the library stage and the overlay's least time measure and wait
  // with: a millisecond tick count and a sleep.
  TServerAccess::Clock clock = TServerAccess::Clock::Steady();
  // The calendar time of the corpus files' dates; time(nullptr) when unset.
  std::function<std::time_t()> utc_now;

  TProjectManager& Projects() const;
  TWyvrelLib& Lib() const;
  TLogManager& Usage() const;
  std::time_t UtcNow() const;
};

}  // namespace quillon
