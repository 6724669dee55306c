/*
 * Writes debug messages to a file that is reopened for each line, to a viewer socket, or to both.
 * The TLogDebug constructor reads the choice once from debug.ini. The Log overloads that take a
 * value turn it into text and end in the one that takes a plain message, which applies the file
 * filter and calls TLogFile::Send and TLogSee::Send. File lines of all objects share one mutex,
 * while each object keeps its start ticks under a mutex of its own.
 */
#include "client/framework/log_debug.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>

#include "client/framework/ini_file.h"
#include "client/framework/log_time.h"
#include "client/framework/viewer_socket.h"
#include "corvasse/textrules/utf_convert.h"
#include "platform/paths.h"

namespace {

const char* TypeWord(TDebugMessageType type) {
  switch (type) {
    case dmtError:
      return "Error";
    case dmtInfo:
      return "Info";
    default:
      return "Debug";
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One file line, its rotation included, at a time in the process.
std::mutex& FileMutex() {
  // Allocated once and not deleted, so code that logs while statics are being destroyed still
  // finds a live mutex.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

uint32_t SteadyTicks() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void TLogFile::Send(const std::string& folder, std::string_view aGroup, std::string_view aMsg,
                    TDebugMessageType aDebugMessageType) {
  std::string line = ts_client::NowText("%Y-%m-%d %H:%M:%S");
  line += ' ';
  line += TypeWord(aDebugMessageType);
  line += ' ';
  line += aGroup;
  line += "->";
  line += aMsg;
  line += '\n';
  const std::string path = folder + "/Log.txt";
  // The line is complete before the lock is taken, so two threads' lines can land in another order
  // than their times.
  std::lock_guard<std::mutex> lock(FileMutex());
  ::mkdir(folder.c_str(), 0700);
  // Opening per line makes the first line after a rename create a fresh Log.txt. With O_NOFOLLOW
  // the open fails when Log.txt is a symbolic link, and the line is dropped.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    if (::write(fd, line.data(), line.size()) < 0) {
      // Nothing is reported; the size is looked at all the same.
    }
    ::close(fd);
  }
  struct stat st;
  // The size is rounded to the nearest KB: 2097663 bytes count as 2048 and stay, 2097664 count as
  // 2049 and rotate.
  if (::stat(path.c_str(), &st) != 0 ||
      (static_cast<uint64_t>(st.st_size) + 512) / 1024 <= kRotateKb)
    return;
  // Never over an older rotation: a second one within the same second
  // leaves the file as it is until a later line.
  const std::string rotated = folder + "/Log_" + ts_client::NowText("%Y%m%d_%H%M%S") + ".txt";
  ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, rotated.c_str(), RENAME_NOREPLACE);
}

TLogSee::TLogSee() : socket_(std::make_unique<ts_client::ViewerSocket>("DebugSee.sock")) {}

TLogSee::~TLogSee() = default;

void TLogSee::Send(std::string_view aGroup, std::string_view aMsg,
                   TDebugMessageType aDebugMessageType) {
  std::string text = TypeWord(aDebugMessageType);
  text += "<!sp|sp!>";
  text += aGroup;
  text += "<!sp|sp!>";
  text += aMsg;
  const std::u16string units = ts_client::Utf8ToUtf16(text);
  std::string record;
  record.reserve(2 * units.size() + 2);
  for (char16_t u : units) {
    record += static_cast<char>(u & 0xFF);
    record += static_cast<char>(u >> 8);
  }
  record.append(2, '\0');
  socket_->Send(record);
}

TLogDebug::TLogDebug(Ticks ticks) : ticks_(ticks ? std::move(ticks) : Ticks(SteadyTicks)) {
  const std::string dir = ts_platform::ExecutableDir();
  folder_ = dir + "/Log";
  ts_ini::IniFile ini;
  if (dir.empty() || !ini.Load(dir + "/debug.ini", nullptr)) return;
  const std::string type = Lower(ini.Get("debug", "type", "file"));
  // The value 1 is the file bit and 2 the viewer bit, so "all" is 3. With debug.ini present but no
  // type key the file is used; an empty or unknown type gives 0.
  log_type_ = type == "file" ? 1 : type == "see" ? 2 : type == "all" ? 3 : 0;
  filter_type_ = Lower(ini.Get("debug", "filefilter", "all"));
  if (log_type_ & 2) see_ = std::make_unique<TLogSee>();
}

TLogDebug::~TLogDebug() = default;

void TLogDebug::Log(std::string_view aGroup, std::string_view aMessage,
                    TDebugMessageType aDebugMessageType) {
  if (log_type_ & 1) {
    const std::string word = Lower(TypeWord(aDebugMessageType));
    // The filter is searched as plain text: "error info" lets error and info through and drops
    // debug. An empty filter holds no word, so the file gets nothing.
    if (filter_type_ == "all" || filter_type_.find(word) != std::string::npos)
      TLogFile::Send(folder_, aGroup, aMessage, aDebugMessageType);
  }
  if (see_) see_->Send(aGroup, aMessage, aDebugMessageType);
}

void TLogDebug::Log(std::string_view aGroup, std::string_view aName, std::string_view aValue,
                    TDebugMessageType aDebugMessageType) {
  std::string message(aName);
  message += ':';
  message += aValue;
  Log(aGroup, message, aDebugMessageType);
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and the one to string_view is not. Null is logged as an empty value.
void TLogDebug::Log(std::string_view aGroup, std::string_view aName, const char* aValue,
                    TDebugMessageType aDebugMessageType) {
  Log(aGroup, aName, std::string_view(aValue ? aValue : ""), aDebugMessageType);
}

void TLogDebug::Log(std::string_view aGroup, std::string_view aName, std::u16string_view aValue,
                    TDebugMessageType aDebugMessageType) {
  Log(aGroup, aName, std::string_view(ts_client::Utf16ToUtf8(aValue)), aDebugMessageType);
}

void TLogDebug::Log(std::string_view aGroup, std::string_view aName, int32_t aValue,
                    TDebugMessageType aDebugMessageType) {
  Log(aGroup, aName, std::string_view(std::to_string(aValue)), aDebugMessageType);
}

void TLogDebug::Log(std::string_view aGroup, std::string_view aName, double aValue,
                    TDebugMessageType aDebugMessageType) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.15g", aValue);
  Log(aGroup, aName, std::string_view(text), aDebugMessageType);
}

void TLogDebug::Log(std::string_view aGroup, std::string_view aName, bool aValue,
                    TDebugMessageType aDebugMessageType) {
  Log(aGroup, aName, std::string_view(aValue ? "True" : "False"), aDebugMessageType);
}

void TLogDebug::LogRunTimeStart(const std::string& aName) {
  {
    std::lock_guard<std::mutex> lock(run_times_mutex_);
    run_times_[aName] = ticks_();
  }
  Log("运行时间", aName + ":" + ts_client::NowText("%Y-%m-%d %H:%M:%S", true) + "开始执行!",
      dmtDebug);
}

void TLogDebug::LogRunTimeEnd(const std::string& aName) {
  // Read before the lock, so waiting for it does not lengthen the run time.
  const uint32_t now = ticks_();
  uint32_t elapsed = 0;
  {
    std::lock_guard<std::mutex> lock(run_times_mutex_);
    auto it = run_times_.find(aName);
    // Unsigned subtraction stays right across one wrap of the counter: start 4294967000 and now
    // 704 give 1000 ms.
    if (it != run_times_.end()) elapsed = now - it->second;  // wraps as the ticks do
  }
  // Rounded half to even.
  const long seconds = std::lrint(elapsed / 1000.0);
  // 2500 ms is shown as about 2 seconds, 3500 ms as 4.
  Log("运行时间",
      aName + ":" + ts_client::NowText("%Y-%m-%d %H:%M:%S", true) + "执行结束,用时" +
          std::to_string(elapsed) + "毫秒(约" + std::to_string(seconds) + "秒)" + "!",
      dmtDebug);
}
