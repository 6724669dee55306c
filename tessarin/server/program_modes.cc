#include "tessarin/server/program_modes.h"

#include <cstring>

#include "platform/process.h"
#include "tessarin/server/launcher.h"
#include "tessarin/server/server_main.h"
#include "tessarin/server/watcher.h"

namespace tessarin {

namespace {

bool FirstIs(int argc, char** argv, const char* flag) {
  return argc >= 2 && std::strcmp(argv[1], flag) == 0;
}

}  // namespace

ProgramMode SelectMode(int argc, char** argv) {
  if (argc == 1) return ProgramMode::kLauncher;
  if (argc == 3 && FirstIs(argc, argv, "-p")) return ProgramMode::kLauncher;
  if (FirstIs(argc, argv, "-d")) return ProgramMode::kDaemon;
  if (FirstIs(argc, argv, "-c")) return ProgramMode::kConsole;
  if (FirstIs(argc, argv, "-w")) return ProgramMode::kWatcher;
  return ProgramMode::kNothing;
}

int RunProgram(int argc, char** argv) {
  switch (SelectMode(argc, argv)) {
    case ProgramMode::kLauncher: return RunLauncher(argc == 3 ? argv[2] : nullptr);
    case ProgramMode::kDaemon:
      // Kept open on /dev/null: a closed descriptor 1 or 2 would be handed to
      // the next file opened (a database), and stray writes would land in it.
      ts_platform::RedirectStdoutStderrToNull();
      return ServerMain(argc, argv);
    case ProgramMode::kConsole: return ServerMain(argc, argv);
    case ProgramMode::kWatcher: return RunWatcher(argc, argv);
    case ProgramMode::kNothing: break;
  }
  return 0;
}

}  // namespace tessarin
