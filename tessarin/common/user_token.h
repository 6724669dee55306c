// The stored sign-in of the agent: "<work dir>/conf/user.token", one line
// of the protected user id, a tab and the protected token (see
// coded_conversion.h), ending in CR LF. The file has mode 0600.
#pragma once

#include <string>

#include "tessarin/common/result_codes.h"

namespace tessarin {

std::string UserTokenPath(const std::string& work_dir);

// Replaces the file; it is left empty when `user_id` or `token` is empty.
// Makes the conf folder (0700) when missing. Returns 0, or TOKEN_FILE_ERROR
// when the file cannot be written (the old file then stays as it was) or the
// fields cannot be protected (the file is then left empty).
int WriteUserTokenFile(const std::string& work_dir, const std::string& user_id,
                       const std::string& token);

// Reads the file line by line; each good line sets `user_id` and `token`
// (a later one wins). A line without exactly two fields is logged and ends
// the reading. A missing file sets nothing.
void ReadUserTokenFile(const std::string& work_dir, std::string* user_id, std::string* token);

}  // namespace tessarin
