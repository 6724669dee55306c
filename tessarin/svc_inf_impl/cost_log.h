// Logs how long an operation took when it ends, by whatever path:
// "<label> cost:<seconds>s" at INFO.
//
//   CostLog cost("SingleMatch " + text);
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "tessarin/common/log_guard.h"

namespace tessarin {

class CostLog {
 public:
  explicit CostLog(std::string label)
      : label_(std::move(label)), start_(std::chrono::steady_clock::now()) {}
  CostLog(const CostLog&) = delete;
  CostLog& operator=(const CostLog&) = delete;
  ~CostLog() {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
    QV_LOG_INFO << label_ << " cost:" << spent.count() << "s";
  }

 private:
  std::string label_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tessarin
