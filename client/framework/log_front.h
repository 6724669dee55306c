// TLog, the desktop programs' one way to write diagnostic messages, by
// level, to a log file and to a live viewer (client/framework/viewer_socket.h,
// the socket "LogView.sock").
//
// A message of level L goes out only when the mode has a destination and L
// is at most the current level. Mode and level are set once, at start,
// from the settings file and the command line (client/framework/log_config.h);
// a program that is not configured logs nothing.
//
// The log file is "Log/<start time as yyyymmddhhnnss>.csl" in the program's
// folder, mode 0600. It takes 10240 KB at most; past that, writing stops
// for the rest of the run. One line per message, which also goes to the
// viewer as one datagram:
//
//   <yyyy-mm-dd hh:nn:ss.zzz> TAB <thread> TAB <type> TAB <indent><text>
//
// <type> is "Error", "Warning", "Info" or "Debug" by level, or
// "EnterMethod", "ExitMethod" and "Separator"; <indent> is two blanks per
// method entered and not yet left on the thread; line breaks and other
// control characters in <text> are written as \n, \r, \t or \xHH, so one
// message is always one line. Any thread may log; lines never mix.
//
//   int main(int argc, char** argv) {
//     TLog::Start(std::vector<std::string>(argv + 1, argv + argc));
//     auto scope = TLog::MEnterExit(lolInfo, lolDebug, "LoadProjects");
//     TLog::O(lolDebug, "%d projects", count);
//   }
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/framework/log_config.h"

// Logs the entry of a method when made and its exit when destroyed
// (TLog::MEnterExit).
class TLogMethodEnterExit {
 public:
  TLogMethodEnterExit(TLogOutLevel enter_level, TLogOutLevel exit_level, std::string name);
  ~TLogMethodEnterExit();
  TLogMethodEnterExit(TLogMethodEnterExit&& other) noexcept;
  TLogMethodEnterExit(const TLogMethodEnterExit&) = delete;
  TLogMethodEnterExit& operator=(const TLogMethodEnterExit&) = delete;
  TLogMethodEnterExit& operator=(TLogMethodEnterExit&&) = delete;

  // Shown after the name on exit: "<name>  |  <tag>".
  void SetExitTag(std::string tag) { tag_ = std::move(tag); }

 private:
  // What the entry logged: nothing (1), a plain message (2), a method
  // entry, which an exit will follow (3).
  int entered_;
  TLogOutLevel exit_level_;
  std::string name_;
  std::string tag_;
};

class TLog {
 public:
  TLog() = delete;

  // The start of a program: names this thread "主线程", loads the
  // configuration, then sends a separator and "Log 启动" whatever the level.
  static void Start(const std::vector<std::string>& args,
                    const TLogOptions& options = TLogOptions::Client());
  // Sends "Log 结束" whatever the level and closes the log file.
  static void Finish();
  // Sets mode and level and opens the destinations they ask for, closing
  // those of an earlier call.
  static void LoadConfig(const std::vector<std::string>& args,
                         const TLogOptions& options = TLogOptions::Client());

  static int Mode();
  static TLogOutLevel Level();
  // The log file being written; empty when there is none.
  static std::string LogFilePath();
  // True when a message of `level` goes out.
  static bool Passes(TLogOutLevel level);

  static void O(TLogOutLevel level, std::string_view message);
  // The message formatted as by printf.
  template <typename... Args>
  requires(sizeof...(Args) > 0) static void O(TLogOutLevel level, const char* format,
                                              Args... args) {
    if (Passes(level)) O(level, Format(format, args...));
  }
  // A name with its value: "<name> = <value>". (Not an overload of O: it
  // could not be told from a format with one text.)
  static void OValue(TLogOutLevel level, std::string_view name, std::string_view value);
  static void OutDateTime(TLogOutLevel level, std::string_view name,
                          std::chrono::system_clock::time_point value);
  static void MEnter(TLogOutLevel level, std::string_view text);
  static void MExit(TLogOutLevel level, std::string_view text);
  static void AddSeparator(TLogOutLevel level);

  // Run `proc` only when Debug, or Info, messages go out.
  static void D(const std::function<void()>& proc);
  static void I(const std::function<void()>& proc);

  static TLogMethodEnterExit MEnterExit(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel,
                                        std::string aName);
  // Runs `proc` between the entry and the exit of one MEnterExit.
  static void M(TLogOutLevel enter_level, TLogOutLevel exit_level, std::string name,
                const std::function<void()>& proc);
  static void Mid(std::string name, const std::function<void()>& proc);  // Info, Debug
  static void Mdd(std::string name, const std::function<void()>& proc);  // Debug, Debug
  static void Mii(std::string name, const std::function<void()>& proc);  // Info, Info

  // Names the calling thread in the log: "<name>[<thread id>]".
  static void UpdateCurrentThreadName(const std::string& name);

 private:
  friend class TLogMethodEnterExit;
  enum class Kind { kMessage, kEnter, kExit, kSeparator };
  static void Send(TLogOutLevel level, Kind kind, std::string_view text);

  template <typename... Args>
  static std::string Format(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
  }
};
