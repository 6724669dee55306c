/*
 * Joins the four compiled-in version parts into one text for the logs.
 */
#include "tessarin/server/app_version.h"

#include <cstdio>

#include "platform/ts_version.h"

std::string GetAppVersion() {
  return tessarin::FormatAppVersion(TS_VERSION_MAJOR, TS_VERSION_MINOR, TS_VERSION_BUILD,
                                    TS_VERSION_REVISION);
}

namespace tessarin {

std::string FormatAppVersion(int major, int minor, int build, int revision) {
  // Four ints of at most 11 characters, the V and the final NUL need 46 bytes, so nothing is cut.
  char text[64];
  std::snprintf(text, sizeof(text), "V%d%d%d%d", major, minor, build, revision);
  return text;
}

}  // namespace tessarin
