// TLogDebug, the simple debug log beside the log front: lines appended to
// "Log/Log.txt" in the program's folder, or sent to the "DebugSee" viewer
// (client/framework/viewer_socket.h, the socket "DebugSee.sock"), or both,
// as "debug.ini" in the program's folder asks:
//
//   [debug]
//   type=file          file, see (the viewer) or all (both); else nothing
//   filefilter=all     all, or a text holding the types to write to the file
//                      ("error info"); the viewer gets every type
//
// Without debug.ini nothing is written. A file line is
// "<yyyy-mm-dd hh:nn:ss> <type> <group>-><message>"; a viewer datagram is
// "<type><!sp|sp!><group><!sp|sp!><message>" in UTF-16LE with its
// terminating zero unit. Once Log.txt has passed 2048 KB after a line, it
// is renamed "Log_<yyyymmdd_hhnnss>.txt", never over an existing file (it
// then stays as it is until a later line). Writes and renames of every
// TLogDebug of the process take turns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ts_client {
class ViewerSocket;
}

enum TDebugMessageType { dmtDebug = 0, dmtError = 1, dmtInfo = 2 };

// The file writer.
class TLogFile {
 public:
  // Appends the line to "<folder>/Log.txt" and rotates it when it passed
  // kRotateKb.
  static void Send(const std::string& folder, std::string_view aGroup, std::string_view aMsg,
                   TDebugMessageType aDebugMessageType);
  static constexpr uint64_t kRotateKb = 2048;
};

// The viewer writer.
class TLogSee {
 public:
  explicit TLogSee();
  ~TLogSee();
  void Send(std::string_view aGroup, std::string_view aMsg, TDebugMessageType aDebugMessageType);

 private:
  std::unique_ptr<ts_client::ViewerSocket> socket_;
};

class TLogDebug {
 public:
  // A 32-bit millisecond tick count, for the run times.
  using Ticks = std::function<uint32_t()>;

  // Reads debug.ini; `ticks` defaults to the steady clock.
  explicit TLogDebug(Ticks ticks = Ticks());
  ~TLogDebug();

  void Log(std::string_view aGroup, std::string_view aMessage, TDebugMessageType aDebugMessageType);
  // "<name>:<value>".
  void Log(std::string_view aGroup, std::string_view aName, std::string_view aValue,
           TDebugMessageType aDebugMessageType);
  void Log(std::string_view aGroup, std::string_view aName, const char* aValue,
           TDebugMessageType aDebugMessageType);
  void Log(std::string_view aGroup, std::string_view aName, std::u16string_view aValue,
           TDebugMessageType aDebugMessageType);
  void Log(std::string_view aGroup, std::string_view aName, int32_t aValue,
           TDebugMessageType aDebugMessageType);
  void Log(std::string_view aGroup, std::string_view aName, double aValue,
           TDebugMessageType aDebugMessageType);
  void Log(std::string_view aGroup, std::string_view aName, bool aValue,
           TDebugMessageType aDebugMessageType);

  // Stores the tick count under `aName` and logs its start in "运行时间".
  void LogRunTimeStart(const std::string& aName);
  // Logs the milliseconds (and rounded seconds) since the start under
  // `aName`; 0 for a name that was never started. The start stays.
  void LogRunTimeEnd(const std::string& aName);

  int LogType() const { return log_type_; }
  const std::string& FilterType() const { return filter_type_; }

 private:
  Ticks ticks_;
  int log_type_ = 0;  // 0 nothing, 1 file, 2 viewer, 3 both
  std::string filter_type_ = "all";
  std::string folder_;  // "<program folder>/Log"
  std::unique_ptr<TLogSee> see_;
  std::mutex run_times_mutex_;
  std::unordered_map<std::string, uint32_t> run_times_;
};
