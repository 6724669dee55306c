// Collects the glog lines written while it lives, for assertions on what a
// piece of code logged. Lines are kept with their severity; the sink sees
// every line that reaches glog, whether or not glog writes files.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace ts_testing {

struct LoggedLine {
  google::LogSeverity severity;
  std::string text;
};

class LogCapture : public google::LogSink {
 public:
  LogCapture() { google::AddLogSink(this); }
  ~LogCapture() override { google::RemoveLogSink(this); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void send(google::LogSeverity severity, const char* /*full_filename*/,
            const char* /*base_filename*/, int /*line*/, const google::LogMessageTime& /*time*/,
            const char* message, size_t message_len) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({severity, std::string(message, message_len)});
  }

  std::vector<LoggedLine> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  // True when some line contains `needle`.
  bool Contains(const std::string& needle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
      if (l.text.find(needle) != std::string::npos) return true;
    return false;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
};

}  // namespace ts_testing
