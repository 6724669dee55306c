// The framework's error codes, carried by TError (client/framework/error.h).
//
// A code keeps its value for good: callers compare against it. CodeName
// gives its name for log lines.
#pragma once

#include <cstdint>

namespace ts_client {

// A request failed: a status other than 200 on a POST or an upload, a
// failure of the transfer, or no result and no other error reported.
constexpr uint32_t kHttpRequestFailed = 0x80001000;
// The reply stopped coming for the read time-out, or the retries of a
// query ran out of time or of tries.
constexpr uint32_t kHttpTimedOut = 0x80001001;
// The reply cannot be used: empty, an HTML page, no JSON object, not
// decodable, or its stream was handed over already.
constexpr uint32_t kHttpBadReply = 0x80001002;
// An upload or a stream download gave no result and no other error.
constexpr uint32_t kHttpNoResult = 0x80001003;
// A download answered with a status other than 200 and 404.
constexpr uint32_t kHttpDownloadFailed = 0x80001004;
// A download answered 404.
constexpr uint32_t kHttpNotFound = 0x80001005;

// "kHttpTimedOut" and so on; "unknown" for other codes.
const char* CodeName(uint32_t code);

}  // namespace ts_client
