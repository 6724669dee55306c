#include "tessarin/server/app_version.h"

#include "platform/ts_version.h"

std::string GetAppVersion() {
  return tessarin::FormatAppVersion(TS_VERSION_MAJOR, TS_VERSION_MINOR, TS_VERSION_BUILD,
                                    TS_VERSION_REVISION);
}

namespace tessarin {

std::string FormatAppVersion(int major, int minor, int build, int revision) {
  return "V" + std::to_string(major) + std::to_string(minor) + std::to_string(build) +
         std::to_string(revision);
}

}  // namespace tessarin
