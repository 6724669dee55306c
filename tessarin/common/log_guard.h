// Log set-up of the agent over glog, and the agent's own level threshold.
//
// Every agent log line goes through the QV_LOG_* macros. They test the
// threshold before the stream is built, so a filtered line's arguments are
// never evaluated. Threshold values follow glog's severities: 0 INFO,
// 1 WARNING, 2 ERROR.
#pragma once

#include <glog/logging.h>

#include <string>

void SetLogLevel(int level);
int GetLogLevel();

// glog's LOG_IF form: the stream and its arguments are only built when the
// condition holds, and it nests safely inside an unbraced if/else.
#define QV_LOG_INFO LOG_IF(INFO, ::GetLogLevel() <= 0)
#define QV_LOG_WARNING LOG_IF(WARNING, ::GetLogLevel() <= 1)
#define QV_LOG_ERROR LOG_IF(ERROR, ::GetLogLevel() <= 2)

// Sets glog up for the agent; the destructor shuts it down. Warnings and
// errors also go to standard error, in colour only when that is a terminal.
class CLogGuard {
 public:
  CLogGuard() = default;
  CLogGuard(const CLogGuard&) = delete;
  CLogGuard& operator=(const CLogGuard&) = delete;
  ~CLogGuard();

  // Logs into `folder` (created when missing, one level only) with one file
  // per severity: INFO_, DEBUG_ (warnings), ERROR_ and FATAL_, each followed
  // by glog's own name part and `extension`. Returns 0, or -1 when the folder
  // is missing and cannot be created.
  int Init(const std::string& folder, const std::string& program, int max_size_mb,
           const std::string& extension);

 private:
  bool initialised_ = false;
};
