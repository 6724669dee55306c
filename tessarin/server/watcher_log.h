// The watcher's log "watch-qvtessarin.log" beside the program: mode 0600,
// every line written at once. It is opened before the watcher knows
// whether it may run and emptied only once it runs, so a second watcher
// that gives way leaves the running one's log alone.
#pragma once

#include <string>

namespace tessarin {

class WatcherLog {
 public:
  WatcherLog() = default;
  ~WatcherLog();
  WatcherLog(const WatcherLog&) = delete;
  WatcherLog& operator=(const WatcherLog&) = delete;

  // False when the file cannot be opened; the watcher then runs without a log.
  bool Open(const std::string& path);
  // Empties the file for this run.
  void Restart();
  void Write(const std::string& text);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace tessarin
