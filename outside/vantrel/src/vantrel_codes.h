// Vantrel's results, as Morbith returns them. A code keeps its value for
// good; CodeName names it for tests and logs.
#pragma once

namespace vantrel {

constexpr int kStarted = 1;        // the updater runs, Terminate was called
constexpr int kUpToDate = 0;       // the published version is not newer
constexpr int kBadArguments = -1;  // a null path or callback
constexpr int kNoSettings = -2;    // no settings file, or no CheckUrl or SavePath
constexpr int kNoVersion = -3;     // no Config.yaml, or no setup.version in it
constexpr int kCheckFailed = -4;   // the published version could not be had or read
constexpr int kBadUrl = -5;        // the published Url is not http or https
constexpr int kBadVersion = -6;    // a version that is no dotted number
constexpr int kWriteFailed = -7;   // the updater's job could not be written
constexpr int kStartFailed = -8;   // the updater could not be started

// "kStarted" and so on; "unknown" for other values.
const char* CodeName(int code);

}  // namespace vantrel
