/*
 * Turns SIGUSR1 into a crash report written by an ordinary waiting thread instead of a signal
 * handler. The blocking and the waiting use the same signal set.
 */
#include "tessarin/server/hot_key.h"

#include <signal.h>

#include <thread>

#include "platform/crash.h"
#include "tessarin/common/log_guard.h"

namespace tessarin {

namespace {

sigset_t HotKeySet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  return set;
}

void WaitForHotKey() {
  ts_platform::CrashInstallThread();
  const sigset_t set = HotKeySet();
  for (;;) {
    siginfo_t info;
    // Standard signals do not queue: several that arrive while a report is being written count as
    // one.
    if (sigwaitinfo(&set, &info) != SIGUSR1) continue;  // EINTR
    QV_LOG_INFO << "user trigger dump, from pid:" << info.si_pid;
    ts_platform::CrashAddProperty("DumpType", "user trigger dump");
    if (!ts_platform::CrashGenerateReport())
      QV_LOG_ERROR << "generate report failed:" << ts_platform::CrashLastError();
  }
}

}  // namespace

void BlockHotKeySignal() {
  const sigset_t set = HotKeySet();
  // Left unblocked, the signal's default action would end the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartHotKeyThread() { std::thread(WaitForHotKey).detach(); }

}  // namespace tessarin
