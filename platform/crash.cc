/*
 * Turns a fatal signal, std::terminate or a direct request into a call of WriteReport.
 * CrashInstall fills the shared State() buffers before it places the handlers, so a handler finds
 * its data ready. The public calls take g_mutex and leave their failure text in g_last_error. The
 * crash paths stay off that mutex, which the crashing thread may itself hold, and use the atomic
 * g_crashing to let one thread write. Both end by restoring the default action, so the process
 * still dies of the signal.
 */
#include "platform/crash.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/crash_report.h"

namespace ts_platform {

namespace {

using crash_internal::CrashState;
using crash_internal::ReportContext;
using crash_internal::Reason;
using crash_internal::State;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
// The report's buffers live on this stack: with a PATH_MAX of 4096, WriteReport and WriteInfo
// alone hold 4096 + 8192 + 4096 = 16384 bytes.
constexpr size_t kAltStackSize = 128 * 1024;

std::mutex g_mutex;  // install state, properties, on-demand reports, last error
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previous_terminate = nullptr;
std::string g_last_error;
// Set by the first thread that reports a crash; later ones wait for it.
std::atomic<bool> g_crashing{false};

bool Fail(const std::string& error) {
  g_last_error = error;
  return false;
}

// Refuses rather than cuts: a size of 128 takes at most 127 bytes plus the NUL. An embedded NUL is
// refused too, since readers of the buffer would stop there.
bool CopyText(char* target, size_t size, const std::string& text) {
  if (text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(target, text.c_str(), text.size() + 1);
  return true;
}

void SetDefaultAction(int sig) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// Lets the first crashing thread finish its report; the process ends with
// it, so a later one normally never wakes.
void WaitForOtherReport() {
  // 500 pauses of 10 ms make about 5 seconds, a bound that ends the process even if the other
  // report hangs.
  struct timespec pause = {0, 10 * 1000 * 1000};
  for (int i = 0; i < 500; ++i) ::nanosleep(&pause, nullptr);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // exchange hands back the old value, so one caller alone sees false. A different fatal signal
  // raised while the report is being written finds true and cannot start a second one.
  if (g_crashing.exchange(true)) {
    WaitForOtherReport();
  } else {
    ReportContext context{Reason::kSignal, sig, info ? info->si_code : 0,
                          info ? info->si_addr : nullptr, nullptr};
    crash_internal::WriteReport(context, nullptr, 0);
  }
  // The signal stays blocked until the handler returns; then the default
  // action ends the process (a fault re-raises itself by re-executing).
  SetDefaultAction(sig);
  ::raise(sig);
  errno = saved_errno;
}

std::string CurrentExceptionText() {
  // Rethrowing gives access to the object's type: a std::runtime_error("disk full") yields its
  // text, a thrown int the fixed one. With no current exception the text is empty.
  std::exception_ptr current = std::current_exception();
  if (!current) return std::string();
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

[[noreturn]] void OnTerminate() {
  if (!g_crashing.exchange(true)) {
    // This string must outlive WriteReport, as the context only points into it. Empty text becomes
    // null, which leaves the "what=" line out.
    const std::string what = CurrentExceptionText();
    ReportContext context{Reason::kTerminate, 0, 0, nullptr, what.empty() ? nullptr : what.c_str()};
    crash_internal::WriteReport(context, nullptr, 0);
  }
  // abort raises SIGABRT; with the default back in place it does not enter OnFatalSignal.
  SetDefaultAction(SIGABRT);
  std::abort();
}

// The calling thread's own signal stack, if it had none before; given back
// when the thread ends.
class ThreadAltStack {
 public:
  ~ThreadAltStack() {
    if (!stack_) return;
    // Unmaps only if this stack is still the thread's current one, and switches it off first, or a
    // later signal would run on unmapped memory.
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack_) {
      stack_t off;
      std::memset(&off, 0, sizeof(off));
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      ::munmap(stack_, kAltStackSize);
    }
  }
  bool Ensure() {
    stack_t current;
    if (::sigaltstack(nullptr, &current) != 0) return false;
    // A stack set up by other code is not recorded in stack_, so the destructor leaves it alone. A
    // repeated call maps no second stack.
    if (!(current.ss_flags & SS_DISABLE)) return true;  // one is there already
    void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(memory, kAltStackSize);
      return false;
    }
    stack_ = memory;
    return true;
  }

 private:
  void* stack_ = nullptr;
};

bool EnsureThreadStack() {
  thread_local ThreadAltStack stack;
  return stack.Ensure();
}

bool MakeFolder(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;  // for the caller's message
    return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0;
}

}  // namespace

bool CrashInstall(const CrashSetup& setup) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_installed) return Fail("crash reporting is already installed");
  CrashState& state = State();
  // Taking 64 off the folder's size leaves room for the "/<seconds>-<pid>-<n>" that
  // MakeReportFolder appends.
  if (!CopyText(state.app, sizeof(state.app), setup.app_name) ||
      !CopyText(state.version, sizeof(state.version), setup.app_version) ||
      setup.report_folder.empty() ||
      !CopyText(state.folder, sizeof(state.folder) - 64, setup.report_folder))
    return Fail("application name, version or report folder does not fit");
  if (!MakeFolder(setup.report_folder))
    return Fail("cannot make report folder " + setup.report_folder + ": " + std::strerror(errno));
  // backtrace loads its unwinder on first use; do that now, not in a handler.
  void* frame[1];
  ::backtrace(frame, 1);
  if (!EnsureThreadStack()) return Fail("cannot set up the signal stack");

  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // If, say, the fourth call fails, entries 0 to 2 are put back, so a failed install does not
  // leave some signals taken.
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kFatalSignals[i], &action, &g_previous[i]) != 0) {
      for (int j = 0; j < i; ++j) ::sigaction(kFatalSignals[j], &g_previous[j], nullptr);
      return Fail(std::string("sigaction: ") + std::strerror(errno));
    }
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
  g_installed = true;
  return true;
}

bool CrashUninstall() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_installed) return Fail("crash reporting is not installed");
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  std::set_terminate(g_previous_terminate);
  g_installed = false;
  return true;
}

bool CrashInstallThread() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_installed) return Fail("crash reporting is not installed");
  if (!EnsureThreadStack()) return Fail("cannot set up the signal stack");
  return true;
}

bool CrashAddProperty(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The explicit lengths 4 and 3 keep the NUL in the refused sets. A value may hold '=' but a name
  // may not, so the first '=' in a property's line ends the name.
  if (name.empty() || name.size() >= crash_internal::kMaxPropertyName ||
      value.size() >= crash_internal::kMaxPropertyValue ||
      name.find_first_of(std::string("=\r\n\0", 4)) != std::string::npos ||
      value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return Fail("bad property name or value");
  CrashState& state = State();
  crash_internal::Property* slot = nullptr;
  // With A and B stored, adding B again reuses slot 1, while C takes slot 2. Relaxed loads are
  // enough, as the flags change only under g_mutex.
  for (auto& property : state.properties) {
    const bool used = property.used.load(std::memory_order_relaxed);
    if (used && name == property.name) {
      slot = &property;
      break;
    }
    if (!used && !slot) slot = &property;
  }
  if (!slot) return Fail("too many properties");
  // A report running meanwhile may miss the property, never read half of it.
  slot->used.store(false, std::memory_order_release);
  CopyText(slot->name, sizeof(slot->name), name);
  CopyText(slot->value, sizeof(slot->value), value);
  // Pairs with the acquire load in WriteInfo: a report that sees this true also sees the text
  // copied before it.
  slot->used.store(true, std::memory_order_release);
  return true;
}

bool CrashGenerateReport(std::string* folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_installed) return Fail("crash reporting is not installed");
  char made[PATH_MAX];
  ReportContext context{Reason::kRequest, 0, 0, nullptr, nullptr};
  // Leaves g_crashing alone, so a crash during or after a requested report can still write its
  // own.
  if (!crash_internal::WriteReport(context, made, sizeof(made)))
    return Fail(std::string("cannot write report: ") + std::strerror(errno));
  if (folder) *folder = made;
  return true;
}

std::string CrashLastError() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_last_error;
}

}  // namespace ts_platform
