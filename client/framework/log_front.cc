/*
 * Builds one text line per message and hands it to the log file and the viewer under one lock.
 * LoadConfig, which Start calls, opens the destinations in the process-wide LogState and Finish
 * closes them; while the mode is 0, Passes refuses everything. The public message methods ask
 * Passes and then call the private Send, which does not look at the level itself. Thread name and
 * indent depth are thread-local and need no lock.
 */
#include "client/framework/log_front.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "client/framework/log_time.h"
#include "client/framework/viewer_socket.h"
#include "platform/paths.h"

namespace {

constexpr uint64_t kMaxFileBytes = uint64_t{10240} * 1024;

// The destinations, shared by every thread. Never destroyed: threads may
// still log while the program ends.
struct LogState {
  // Guards the fields below except mode and level, which are atomic so that Passes can read them
  // without the lock.
  std::mutex mutex;
  std::atomic<int> mode{0};
  std::atomic<int> level{lolDebug};
  bool file_on = false, view_on = false;
  int fd = -1;
  std::string path;
  uint64_t written = 0;
  std::unique_ptr<ts_client::ViewerSocket> viewer;
};

LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

thread_local std::string t_thread_name;
thread_local int t_depth = 0;

const char* TypeWord(TLogOutLevel level) {
  static const char* const kWords[] = {"Error", "Warning", "Info", "Debug"};
  return level >= lolError && level <= lolDebug ? kWords[level] : "Debug";
}

// Control characters as escapes, so that a message stays on its line.
void AppendEscaped(std::string_view text, std::string* line) {
  // Taken as unsigned, bytes of 0x80 and above count as printable, so UTF-8 text passes unchanged;
  // 0x1B becomes \x1B.
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) {
      *line += static_cast<char>(c);
    } else if (c == '\n' || c == '\r' || c == '\t') {
      *line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      *line += hex;
    }
  }
}

std::string ThreadName() {
  if (!t_thread_name.empty()) return t_thread_name;
  std::string name = "[";
  name += std::to_string(::gettid());
  name += ']';
  return name;
}

void CloseDestinations(LogState& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.path.clear();
  s.written = 0;
  s.viewer.reset();
  s.file_on = s.view_on = false;
}

// The caller holds s.mutex and has closed the old file. When the open fails, fd stays -1 and path
// empty: Send then skips the file but still serves a viewer.
void OpenLogFile(LogState& s) {
  const std::string dir = ts_platform::ExecutableDir();
  if (dir.empty()) return;
  const std::string folder = dir + "/Log";
  ::mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/" + ts_client::NowText("%Y%m%d%H%M%S") + ".csl";
  s.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st;
  if (s.fd < 0 || ::fstat(s.fd, &st) != 0) return;
  s.path = path;
  s.written = static_cast<uint64_t>(st.st_size);  // a run started in the same second
}

}  // namespace

TLogMethodEnterExit::TLogMethodEnterExit(TLogOutLevel enter_level, TLogOutLevel exit_level,
                                         std::string name)
    : entered_(1), exit_level_(exit_level), name_(std::move(name)) {
  // An entry that does not pass also suppresses the exit. At level Info, an Info entry with a
  // Debug exit is logged as a plain message (2), because a kEnter with no kExit to follow would
  // leave the thread indented; at level Debug the pair is logged (3).
  if (!TLog::Passes(enter_level)) return;
  const bool exit_follows = TLog::Passes(exit_level);
  TLog::Send(enter_level, exit_follows ? TLog::Kind::kEnter : TLog::Kind::kMessage, name_);
  entered_ = exit_follows ? 3 : 2;
}

TLogMethodEnterExit::TLogMethodEnterExit(TLogMethodEnterExit&& other) noexcept
    : entered_(other.entered_),
      exit_level_(other.exit_level_),
      name_(std::move(other.name_)),
      tag_(std::move(other.tag_)) {
  // The moved-from object must not log a second exit, which would also lower the depth twice.
  other.entered_ = 1;
}

TLogMethodEnterExit::~TLogMethodEnterExit() {
  if (entered_ != 3) return;
  // Sent without asking Passes again, so the depth goes back down even if the level changed in
  // between.
  TLog::Send(exit_level_, TLog::Kind::kExit, tag_.empty() ? name_ : name_ + "  |  " + tag_);
}

void TLog::Start(const std::vector<std::string>& args, const TLogOptions& options) {
  UpdateCurrentThreadName("主线程");
  LoadConfig(args, options);
  Send(lolInfo, Kind::kSeparator, std::string_view());
  Send(lolInfo, Kind::kMessage, "Log 启动");
}

void TLog::Finish() {
  // Sent before the lock is taken: Send locks the same mutex, which is not recursive, and the file
  // must still be open.
  Send(lolInfo, Kind::kMessage, "Log 结束");
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  CloseDestinations(s);
  s.mode = 0;
}

void TLog::LoadConfig(const std::vector<std::string>& args, const TLogOptions& options) {
  const ts_client::LogSetup setup = ts_client::ReadLogSetup(options, args);
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  CloseDestinations(s);
  if (setup.file) OpenLogFile(s);
  if (setup.view) s.viewer = std::make_unique<ts_client::ViewerSocket>("LogView.sock");
  s.file_on = setup.file;
  s.view_on = setup.view;
  s.level = setup.level;
  s.mode = setup.mode;
}

int TLog::Mode() { return State().mode; }

TLogOutLevel TLog::Level() { return static_cast<TLogOutLevel>(State().level.load()); }

std::string TLog::LogFilePath() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.path;
}

bool TLog::Passes(TLogOutLevel level) {
  const LogState& s = State();
  // Lower is more severe: at level Worn (1), Error (0) and Worn pass and Info (2) does not.
  return s.mode != 0 && level <= s.level;
}

void TLog::Send(TLogOutLevel level, Kind kind, std::string_view text) {
  LogState& s = State();
  // An exit lowers the depth before its line and an entry raises it after, so both lines of a pair
  // have the same indent. The check keeps an unmatched exit from making the depth negative, which
  // the size_t cast below would turn into a huge count.
  if (kind == Kind::kExit && t_depth > 0) --t_depth;
  std::string line = ts_client::NowText("%Y-%m-%d %H:%M:%S", true);
  line += '\t';
  line += ThreadName();
  line += '\t';
  line += kind == Kind::kEnter       ? "EnterMethod"
          : kind == Kind::kExit      ? "ExitMethod"
          : kind == Kind::kSeparator ? "Separator"
                                     : TypeWord(level);
  line += '\t';
  line.append(2 * static_cast<size_t>(t_depth), ' ');
  AppendEscaped(text, &line);
  line += '\n';
  if (kind == Kind::kEnter) ++t_depth;

  std::lock_guard<std::mutex> lock(s.mutex);
  // A line that would cross the limit is dropped whole. That, or a failed or short write, sets
  // written to the limit, so no later line fits until LoadConfig opens a file again; the viewer
  // still gets its lines.
  if (s.fd >= 0 && s.written + line.size() <= kMaxFileBytes &&
      ::write(s.fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
    s.written += line.size();
  else if (s.fd >= 0)
    s.written = kMaxFileBytes;  // full, or failing: no partial lines later
  if (s.viewer) s.viewer->Send(std::string_view(line).substr(0, line.size() - 1));
}

void TLog::O(TLogOutLevel level, std::string_view message) {
  if (Passes(level)) Send(level, Kind::kMessage, message);
}

void TLog::OValue(TLogOutLevel level, std::string_view name, std::string_view value) {
  if (!Passes(level)) return;
  std::string text(name);
  text += " = ";
  text += value;
  Send(level, Kind::kMessage, text);
}

void TLog::OutDateTime(TLogOutLevel level, std::string_view name,
                       std::chrono::system_clock::time_point value) {
  if (Passes(level))
    OValue(level, name, ts_client::LocalTimeText(value, "%Y-%m-%d %H:%M:%S", true));
}

// The caller pairs this with an MExit whose level passes as well; otherwise the thread's indent
// stays.
void TLog::MEnter(TLogOutLevel level, std::string_view text) {
  if (Passes(level)) Send(level, Kind::kEnter, text);
}

void TLog::MExit(TLogOutLevel level, std::string_view text) {
  if (Passes(level)) Send(level, Kind::kExit, text);
}

void TLog::AddSeparator(TLogOutLevel level) {
  if (Passes(level)) Send(level, Kind::kSeparator, std::string_view());
}

void TLog::D(const std::function<void()>& proc) {
  if (proc && Passes(lolDebug)) proc();
}

void TLog::I(const std::function<void()>& proc) {
  if (proc && Passes(lolInfo)) proc();
}

// The result must be kept in a variable: a discarded one is destroyed at once and logs the exit
// before the work.
TLogMethodEnterExit TLog::MEnterExit(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel,
                                     std::string aName) {
  return TLogMethodEnterExit(aEnterLevel, aExitLevel, std::move(aName));
}

void TLog::M(TLogOutLevel enter_level, TLogOutLevel exit_level, std::string name,
             const std::function<void()>& proc) {
  // The destructor logs the exit also when proc throws and the exception is caught further up.
  TLogMethodEnterExit scope(enter_level, exit_level, std::move(name));
  if (proc) proc();
}

void TLog::Mid(std::string name, const std::function<void()>& proc) {
  M(lolInfo, lolDebug, std::move(name), proc);
}

void TLog::Mdd(std::string name, const std::function<void()>& proc) {
  M(lolDebug, lolDebug, std::move(name), proc);
}

void TLog::Mii(std::string name, const std::function<void()>& proc) {
  M(lolInfo, lolInfo, std::move(name), proc);
}

void TLog::UpdateCurrentThreadName(const std::string& name) {
  // The thread id is part of the stored name, so ThreadName returns it as it is.
  t_thread_name = Format("%s[%u]", name.c_str(), static_cast<unsigned>(::gettid()));
}
