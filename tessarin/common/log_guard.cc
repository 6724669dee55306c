#include "tessarin/common/log_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> g_log_level{0};
}  // namespace

void SetLogLevel(int level) { g_log_level.store(level, std::memory_order_relaxed); }
int GetLogLevel() { return g_log_level.load(std::memory_order_relaxed); }

int CLogGuard::Init(const std::string& folder, const std::string& program, int max_size_mb,
                    const std::string& extension) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // A plain file of that name makes mkdir fail with EEXIST too.
    if (::mkdir(folder.c_str(), 0700) != 0) return -1;
  }
  // Log lines carry user ids and library names.
  FLAGS_logfile_mode = 0600;
  FLAGS_logbufsecs = 0;
  FLAGS_max_log_size = max_size_mb;
  FLAGS_stop_logging_if_full_disk = true;
  // Colour only where a person reads it: escape codes in a file or a pipe
  // are noise for whoever reads that later.
  FLAGS_colorlogtostderr = ::isatty(STDERR_FILENO) == 1;
  if (!google::IsGoogleLoggingInitialized()) {
    // glog keeps the pointer, so the name must outlive the process.
    static const std::string* name = new std::string(program);
    google::InitGoogleLogging(name->c_str());
    initialised_ = true;
  }
  google::SetStderrLogging(google::GLOG_WARNING);
  google::SetLogDestination(google::GLOG_INFO, (folder + "/INFO_").c_str());
  google::SetLogDestination(google::GLOG_WARNING, (folder + "/DEBUG_").c_str());
  google::SetLogDestination(google::GLOG_ERROR, (folder + "/ERROR_").c_str());
  google::SetLogDestination(google::GLOG_FATAL, (folder + "/FATAL_").c_str());
  google::SetLogFilenameExtension(extension.c_str());
  return 0;
}

CLogGuard::~CLogGuard() {
  if (initialised_) google::ShutdownGoogleLogging();
}
