// The servant's settings: keys of config.server (the communicator's
// properties), each with its default. The property set is read-only once
// the communicator runs, so the values are read once, when the servant is
// made.
//
// The platform addresses default to placeholders under the reserved domain
// ".invalid", which never resolves: an installation that has not been
// pointed at a platform in config.server makes no call that could reach
// anyone.
#pragma once

#include <string>

#include <Ice/Ice.h>

namespace tessarin {

struct ServantSettings {
  int log_level = 2;                   // LOG_LEVEL
  int connections = 6;                 // CONHD_NUM, per entry pool
  std::string qv_url;                  // QV_URL: user centre and library API base
  std::string sync_url;                // SYNC_URL: sign-in refused while empty
  std::string sent_basedir = "sent_indexes";  // sent_basedir
  int manual_sync_interval = 30;       // MANUALSYNC_INTERVAL, seconds
  int sync_request_timeout = 10;       // SYNCREQ_TIMEOUT, seconds
  int timing_sync_interval = 900;      // TIMINGSYNC_INTERVAL, seconds
  int timing_selected_interval = 300;  // TIMING_SELECTED_INTERVAL, seconds
  int timing_sync_on = 1;              // TIMINGSYNC_ON: timed syncs only when exactly 1
  std::string remote_match_url;        // REMOTE_MATCH_URL
  int common_request_timeout = 5;      // COMMONREQ_TIMEOUT, seconds
  std::string machine_tr_url;          // MACHINE_TR_URL: the web translator

  // The defaults above, with the placeholder addresses.
  ServantSettings();
  // The keys of `properties`, a default for each key that is not set.
  static ServantSettings FromProperties(const Ice::PropertiesPtr& properties);
};

// The placeholder defaults of the four addresses.
extern const char kDefaultQvUrl[];
extern const char kDefaultSyncUrl[];
extern const char kDefaultRemoteMatchUrl[];
extern const char kDefaultMachineTrUrl[];

}  // namespace tessarin
