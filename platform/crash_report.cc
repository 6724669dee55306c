/*
 * Writes one report: a fresh folder, then info, stack and maps in it, using fixed buffers on the
 * stack. WriteReport fails only when no folder can be made; each file step returns quietly if its
 * file cannot be opened, so the others still run. Texts and properties come from State(), filled
 * beforehand by the installing side, and FixedText builds paths and lines without allocating. The
 * atomic sequence number in State() gives reports of different threads separate folders.
 */
#include "platform/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/write_all.h"

namespace ts_platform::crash_internal {

namespace {

constexpr int kMaxFrames = 64;
constexpr int kFolderTries = 16;

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

const char* ReasonName(Reason reason) {
  switch (reason) {
    case Reason::kSignal: return "signal";
    case Reason::kTerminate: return "terminate";
    case Reason::kRequest: return "request";
  }
  return "unknown";
}

int CreateFile(const char* folder, const char* name) {
  char path[PATH_MAX + 16];
  FixedText text(path, sizeof(path));
  text.Add(folder).Add("/").Add(name);
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// "<folder>/<seconds>-<pid>-<n>", made with mode 0700; a name already
// taken moves to the next n.
bool MakeReportFolder(char* path, size_t size, long long seconds) {
  CrashState& state = State();
  for (int i = 0; i < kFolderTries; ++i) {
    FixedText text(path, size);
    text.Add(state.folder).Add("/").AddNumber(seconds).Add("-").AddNumber(::getpid()).Add("-");
    text.AddNumber(state.sequence.fetch_add(1));
    // FixedText drops what does not fit without a sign, so a full buffer is taken as a cut path
    // and refused before mkdir.
    if (text.size() + 1 >= size) return false;
    if (::mkdir(path, 0700) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

void WriteInfo(const char* folder, const ReportContext& context, long long seconds) {
  const int fd = CreateFile(folder, "info");
  if (fd < 0) return;
  CrashState& state = State();
  // At most 8191 bytes are kept; the properties are added last, so they are the first to be
  // dropped.
  char buffer[8192];
  FixedText text(buffer, sizeof(buffer));
  text.Add("app=").Add(state.app).Add("\nversion=").Add(state.version);
  text.Add("\npid=").AddNumber(::getpid()).Add("\ntid=").AddNumber(::syscall(SYS_gettid));
  text.Add("\ntime=").AddNumber(seconds).Add("\nreason=").Add(ReasonName(context.reason));
  if (context.reason == Reason::kSignal) {
    text.Add("\nsignal=").AddNumber(context.signal).Add(" ").Add(SignalName(context.signal));
    text.Add("\ncode=").AddNumber(context.code);
    text.Add("\naddress=").AddHex(reinterpret_cast<uintptr_t>(context.address));
  }
  if (context.what) text.Add("\nwhat=").Add(context.what);
  char exe[PATH_MAX];
  // readlink adds no NUL, hence the spare byte. On failure n is -1 and the line becomes an empty
  // "exe=".
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  exe[n > 0 ? n : 0] = '\0';
  text.Add("\nexe=").Add(exe).Add("\n");
  for (const Property& property : state.properties) {
    if (!property.used.load(std::memory_order_acquire)) continue;
    text.Add(property.name).Add("=").Add(property.value).Add("\n");
  }
  WriteAll(fd, text.c_str(), text.size());
  ::close(fd);
}

void WriteStack(const char* folder) {
  const int fd = CreateFile(folder, "stack");
  if (fd < 0) return;
  void* frames[kMaxFrames];
  // The list starts with the reporting code's own frames, and a deeper stack is cut to the
  // innermost 64.
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

void CopyMaps(const char* folder) {
  const int out = CreateFile(folder, "maps");
  if (out < 0) return;
  const int in = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    char buffer[4096];
    for (;;) {
      // One read may return only part of the file, so the loop runs until 0. An interrupted read
      // is tried again; another error keeps what was copied so far.
      const ssize_t n = ::read(in, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      WriteAll(out, buffer, static_cast<size_t>(n));
    }
    ::close(in);
  }
  ::close(out);
}

}  // namespace

// CrashInstall calls this before it places the handlers, so a handler finds the object already
// constructed.
CrashState& State() {
  static CrashState state;
  return state;
}

FixedText& FixedText::AddChar(char c) {
  // One byte is kept for the NUL: a capacity of 4 holds 3 characters.
  if (size_ + 1 < capacity_) {
    buffer_[size_++] = c;
    buffer_[size_] = '\0';
  }
  return *this;
}

FixedText& FixedText::Add(const char* text) {
  while (text && *text) AddChar(*text++);
  return *this;
}

FixedText& FixedText::AddNumber(long long value) {
  char digits[24];
  int n = 0;
  // Negating as unsigned keeps the lowest long long from overflowing. Digits come out last first:
  // -120 is stored as 0, 2, 1 and written back to front after the sign.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) AddChar('-');
  while (n > 0) AddChar(digits[--n]);
  return *this;
}

FixedText& FixedText::AddHex(uintptr_t value) {
  static const char kDigits[] = "0123456789abcdef";
  char digits[2 * sizeof(uintptr_t)];
  int n = 0;
  // Testing after the first digit makes zero come out as "0x0".
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value > 0);
  Add("0x");
  while (n > 0) AddChar(digits[--n]);
  return *this;
}

bool WriteReport(const ReportContext& context, char* made, size_t made_size) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long seconds = now.tv_sec;
  char folder[PATH_MAX];
  if (!MakeReportFolder(folder, sizeof(folder), seconds)) return false;
  WriteInfo(folder, context, seconds);
  WriteStack(folder);
  CopyMaps(folder);
  // The FixedText constructor writes a NUL at once, so a size of zero must not reach it.
  if (made && made_size > 0) FixedText(made, made_size).Add(folder);
  return true;
}

}  // namespace ts_platform::crash_internal
