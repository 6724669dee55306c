// Quillon, the desktop client.
//
// The process's singletons are made first, in this order, and go in the
// reverse order at exit: the document library's host (not started), the
// bridge (which starts the host and makes the library object: without the
// library the program ends here, status 1, with the reason on standard
// error and before any window), the log front ("Log 启动"), the settings
// holder, the usage events, the project manager and the debug log. The
// language table is a constant table, and text is UTF-8 throughout: no
// code-page object is made. The log front says "Log 结束" as main returns,
// while the thread's own data still stands; the objects after it in the
// list log nothing as they go.
//
// Then one instance per user: a second one ends at once, status 0, without
// a word. The first reads its settings, sends "start", shows the main
// window and runs until the window closes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "client/framework/background_threads.h"
#include "client/framework/hud/ui_exception.h"
#include "client/framework/log_debug.h"
#include "client/framework/log_front.h"
#include "client/quillon/biz/app_config.h"
#include "client/quillon/biz/log_manager.h"
#include "client/quillon/biz/project_manager.h"
#include "client/quillon/biz/usage_log.h"
#include "client/quillon/biz/variant_path.h"
#include "client/quillon/bridge/core_manager.h"
#include "client/quillon/ui/frm_create_cloud_library.h"
#include "client/quillon/ui/frm_main.h"
#include "client/quillon/ui/quillon_application.h"
#include "platform/shm.h"

namespace {

using namespace quillon;

constexpr char kInstanceMutex[] = "5111FDC7-7331-4FA9-8382-95F887329204";
constexpr char kAppName[] = "Quillon";
constexpr char kDataFolder[] = "Quillon";
// How long the end waits for background sends still under way.
constexpr std::chrono::seconds kBackgroundWait(3);

TLogDebug& DebugLog() {
  static TLogDebug log;
  return log;
}

// The singletons, in their order. False, with the reason on standard
// error, when the bridge cannot be made.
bool MakeSingletons(const std::vector<std::string>& args) {
  GlimmetClr();
  try {
    CoreManager();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kAppName, e.what());
    return false;
  }
  TLog::Start(args);
  AppConfig();
  LogManager();
  ProjectManager();
  DebugLog();
  return true;
}

// False, silently, when another instance of the user's holds the mutex.
// A mutex that cannot be had at all is reported, and the program runs.
bool FirstInstance(ts_platform::NamedMutex* instance) {
  if (instance->Open(kInstanceMutex) && instance->TryLock()) return true;
  if (instance->error().empty()) return false;
  std::fprintf(stderr, "%s: no single-instance lock: %s\n", kAppName, instance->error().c_str());
  return true;
}

// From the settings to the end of the message loop.
int Run() {
  GlimmetClr().Start();  // already started
  ProjectManager().Init(kDataFolder);
  AppConfig().Load();
  LogManager().Init(kAppName, VarAsText(VarItem(AppConfig().Config(), {"setup", "version"})));
  LogManager().LogStart(true);
  auto main_window = std::make_unique<TFrmMain>();
  auto cloud_library = std::make_unique<TfrmCreateCloudLibrary>();
  main_window->show();
  const int code = QApplication::exec();
  cloud_library.reset();
  main_window.reset();  // its exit steps
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (!MakeSingletons(std::vector<std::string>(argv + 1, argv + argc))) return 1;
  struct LogEnd {
    ~LogEnd() { TLog::Finish(); }
  } log_end;

  TQuillonApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppName));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kAppName));
  ts_platform::NamedMutex instance;  // held until the process ends
  if (!FirstInstance(&instance)) return 0;

  int code = 0;
  try {
    code = Run();
  } catch (...) {
    // What a start step raised: the host stops, then the platform's report.
    GlimmetClr().Stop();
    const std::exception_ptr failure = std::current_exception();
    std::fprintf(stderr, "%s: %s\n", kAppName, ts_client::ExceptionMessage(failure).c_str());
    ts_client::HandleUiException(failure);
    ts_client::EndBackgroundThreads(kBackgroundWait, 1);
    return 1;
  }
  GlimmetClr().Stop();
  TLogOpertion::DLog("程序结束：(%s)", DebugTimeText().c_str());
  ts_client::EndBackgroundThreads(kBackgroundWait, code);
  return code;
}
