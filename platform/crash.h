// Crash reports: a folder of text files written when the process dies of a
// fatal signal or std::terminate, or on request.
//
// Each report is a new folder "<unix seconds>-<pid>-<n>" under the report
// folder, holding:
//   info   "key=value" lines: app, version, pid, tid, time, reason
//          (signal, terminate or request), signal and code for a signal,
//          what for an exception that reached std::terminate, exe, then the
//          added properties as "name=value";
//   stack  the calling thread's frames, one per line;
//   maps   a copy of /proc/self/maps, to resolve the frames offline.
// The signal path writes with async-signal-safe calls only; everything it
// reads is prepared at install time in fixed buffers. After a fatal signal
// the default action follows (so the exit status still shows the signal).
//
//   ts_platform::CrashSetup setup{"Tessarin", "V1000", work_dir + "/Dump"};
//   if (!ts_platform::CrashInstall(setup)) Report(ts_platform::CrashLastError());
//   ...
//   ts_platform::CrashAddProperty("DumpType", "user trigger dump");
//   ts_platform::CrashGenerateReport();
#pragma once

#include <string>

namespace ts_platform {

struct CrashSetup {
  std::string app_name;
  std::string app_version;
  // Made with mode 0700 when missing (one level).
  std::string report_folder;
};

// Takes the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS) and std::terminate for the whole process, and gives the
// calling thread a signal stack. False when already installed, when a text
// does not fit its buffer, or when the report folder cannot be made.
bool CrashInstall(const CrashSetup& setup);

// Puts back the handlers that were there before CrashInstall.
bool CrashUninstall();

// Gives the calling thread a signal stack of its own (unless it has one),
// so that a stack overflow in it is reported too. Released when the thread
// ends.
bool CrashInstallThread();

// Adds "name=value" to every later report, replacing a property of the same
// name. At most 16 properties; names up to 63 bytes, values up to 255, and
// neither may hold a line end.
bool CrashAddProperty(const std::string& name, const std::string& value);

// Writes a report now (reason "request"); `folder`, when not null, gets the
// report's folder.
bool CrashGenerateReport(std::string* folder = nullptr);

// Why the last of the calls above failed.
std::string CrashLastError();

}  // namespace ts_platform
