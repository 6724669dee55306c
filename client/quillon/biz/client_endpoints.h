// The web addresses the client talks to. They are fixed in the program;
// the built-in ones lie under the reserved domain ".invalid", which never
// resolves, and stand in for the real services.
//
// One override exists, for tests and the run script: the environment
// variable TS_CLIENT_ENDPOINTS names a UTF-8 file of lines "name=address"
// with the names below, read once, when the endpoints are first asked for.
// Each line replaces that endpoint's address. A line with another name, or
// an address that is not http:// or https://, is reported on standard
// error and skipped; blank lines are skipped silently.
//
//   TServerAccess access;
//   access.SetActionUrl(quillon::ClientEndpoints().api);
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace quillon {

struct TClientEndpoints {
  // The term platform's API base, also the sign-in dialog's account API.
  std::string api = "https://platform.tarmek.invalid/V5_0/";
  // The user centre; the paths "V2_0/..." are appended to it.
  std::string user_centre = "https://user.tarmek.invalid/";
  // The platform's web address: the library manager and the account pages.
  std::string web = "https://www.tarmek.invalid/";
  // The usage-statistics service, with its path.
  std::string usage = "https://stats.tarmek.invalid/api/statistics/common";
  // The help page.
  std::string help = "https://help.quillon.invalid/";
};

inline constexpr char kEndpointsVariable[] = "TS_CLIENT_ENDPOINTS";

// The built-ins with the lines of `text` applied; what is skipped is
// reported to `warnings`, one line each, naming `source` and the line.
TClientEndpoints ApplyEndpointLines(TClientEndpoints endpoints, std::string_view text,
                                    const std::string& source, std::ostream& warnings);

// The built-ins with the file that TS_CLIENT_ENDPOINTS names applied, read
// now; a file that cannot be read is reported and changes nothing.
TClientEndpoints ReadClientEndpoints(std::ostream& warnings);

// The process's endpoints: ReadClientEndpoints on first use (warnings to
// standard error), then the same every time.
const TClientEndpoints& ClientEndpoints();

}  // namespace quillon
