// What Morbith does, phase by phase: read the settings, read the installed
// version, fetch the published one, and when that is newer write the
// updater's job, start the updater and call Terminate. The first phase
// that finds something missing or failing ends the check with its code
// (vantrel_codes.h) and no effect.
//
// The job, Morbith.json beside the settings file, is written whole
// (platform/durable_file.h): {"Version", "Url", "SavePath"} and, when the
// published JSON has one, "Sha256". The updater is "Morbith" in the same
// folder, started detached with the title as its one argument.
#pragma once

#include <cstddef>
#include <string>

#include "vantrel.h"

namespace vantrel {

// The fetch of the published version, the whole of it: the client's
// window waits for the call.
constexpr int kFetchTimeoutMs = 5000;
constexpr size_t kMaxPublishedBytes = size_t{64} << 10;

struct CheckLimits {
  int fetch_timeout_ms = kFetchTimeoutMs;
};

// `cfg_path` in UTF-8.
int CheckForUpgrade(const std::string& cfg_path, IVantrelCallback* cb,
                    const CheckLimits& limits = CheckLimits());

}  // namespace vantrel
