/*
 * Builds the servant's settings by laying configured properties over built-in defaults. The
 * constructor supplies the addresses and the header the other defaults; FromProperties starts from
 * such an object and offers each field's present value as the fallback, so an unset key changes
 * nothing.
 */
#include "tessarin/svc_inf_impl/servant_settings.h"

#include <algorithm>

namespace tessarin {

// The header's extern declarations give these const arrays external linkage; without that include
// they would be local to this file.
const char kDefaultQvUrl[] = "https://platform.tarmek.invalid/V5_0/index.php?";
const char kDefaultSyncUrl[] = "https://platform.tarmek.invalid/cloud/";
const char kDefaultRemoteMatchUrl[] = "https://match.tarmek.invalid/procer/matchtext";
const char kDefaultMachineTrUrl[] = "https://translate.tarmek.invalid/v2transapi";

ServantSettings::ServantSettings()
    : qv_url(kDefaultQvUrl),
      sync_url(kDefaultSyncUrl),
      remote_match_url(kDefaultRemoteMatchUrl),
      machine_tr_url(kDefaultMachineTrUrl) {}

ServantSettings ServantSettings::FromProperties(const Ice::PropertiesPtr& properties) {
  ServantSettings s;
  // A null property set yields the plain defaults.
  if (!properties) return s;
  auto text = [&](const char* key, const std::string& fallback) {
    return properties->getPropertyWithDefault(key, fallback);
  };
  auto number = [&](const char* key, int fallback) {
    return properties->getPropertyAsIntWithDefault(key, fallback);
  };
  // The synchronisers divide by their intervals.
  auto interval = [&](const char* key, int fallback) { return std::max(1, number(key, fallback)); };
  s.log_level = number("LOG_LEVEL", s.log_level);
  // Zero or a negative number becomes 1, so an entry pool is never configured without a
  // connection.
  s.connections = std::max(1, number("CONHD_NUM", s.connections));
  s.qv_url = text("QV_URL", s.qv_url);
  s.sync_url = text("SYNC_URL", s.sync_url);
  s.sent_basedir = text("sent_basedir", s.sent_basedir);
  // A configured 0 becomes 1 here.
  s.manual_sync_interval = interval("MANUALSYNC_INTERVAL", s.manual_sync_interval);
  // Timeouts are taken as configured, with no lower limit.
  s.sync_request_timeout = number("SYNCREQ_TIMEOUT", s.sync_request_timeout);
  s.timing_sync_interval = interval("TIMINGSYNC_INTERVAL", s.timing_sync_interval);
  s.timing_selected_interval = interval("TIMING_SELECTED_INTERVAL", s.timing_selected_interval);
  s.timing_sync_on = number("TIMINGSYNC_ON", s.timing_sync_on);
  s.remote_match_url = text("REMOTE_MATCH_URL", s.remote_match_url);
  s.common_request_timeout = number("COMMONREQ_TIMEOUT", s.common_request_timeout);
  s.machine_tr_url = text("MACHINE_TR_URL", s.machine_tr_url);
  return s;
}

}  // namespace tessarin
