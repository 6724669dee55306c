/*
 * Picks one mode from the argument count and the text of argv[1], then runs it. SelectMode is a
 * pure decision: it starts nothing and, for a refused command line, hands back kUsage with the
 * reason. RunProgram calls it once, and the code returned by the chosen launcher, agent or watcher
 * becomes the exit code. Help and usage are answered here, from the same text.
 */
#include "tessarin/server/program_modes.h"

#include <cstdio>
#include <cstring>

#include "platform/process.h"
#include "tessarin/server/launcher.h"
#include "tessarin/server/program_files.h"
#include "tessarin/server/server_codes.h"
#include "tessarin/server/server_main.h"
#include "tessarin/server/watcher.h"

namespace tessarin {

namespace {

bool Is(const char* arg, const char* flag) { return std::strcmp(arg, flag) == 0; }

bool AsksForHelp(int argc, char** argv) {
  // Looks at every argument, so "-w -h" or "-d dir --help" prints the help and starts nothing.
  for (int i = 1; i < argc; ++i)
    if (Is(argv[i], "-h") || Is(argv[i], "--help")) return true;
  return false;
}

// The folder after a mode flag: none, or one that cannot be taken for a
// flag. `needed` for -p.
bool FolderProblem(int argc, char** argv, bool needed, std::string* problem) {
  const std::string flag = argv[1];
  // argc counts the program and the flag, so 2 means no folder and 3 means one; SelectMode has
  // already dealt with 1.
  if (argc == 2) {
    if (needed) *problem = flag + " needs a folder";
    return needed;
  }
  // An unquoted "-p My Folder" arrives as argc 4 and ends here.
  if (argc > 3) {
    *problem = flag + " takes one folder; put a folder with blanks in quotes";
    return true;
  }
  if (argv[2][0] == '-') {
    *problem = std::string("'") + argv[2] + "' is not taken for a folder after " + flag +
               ": it looks like a flag (write ./" + argv[2] + " for a folder of that name)";
    return true;
  }
  return false;
}

// SelectMode's `problem` defaults to null, so the reason is dropped when nobody asks for it.
ProgramMode Refuse(std::string problem, std::string* out) {
  if (out) *out = std::move(problem);
  return ProgramMode::kUsage;
}

}  // namespace

ProgramMode SelectMode(int argc, char** argv, std::string* problem) {
  // Has to come first: with argc 1, argv[1] is the null pointer that ends argv, and comparing it
  // below would be undefined.
  if (argc == 1) return ProgramMode::kLauncher;
  if (AsksForHelp(argc, argv)) return ProgramMode::kHelp;
  std::string why;
  const char* flag = argv[1];
  if (Is(flag, "-w")) return ProgramMode::kWatcher;
  if (Is(flag, "-p"))
    return FolderProblem(argc, argv, true, &why) ? Refuse(why, problem) : ProgramMode::kLauncher;
  if (Is(flag, "-d") || Is(flag, "-c")) {
    if (FolderProblem(argc, argv, false, &why)) return Refuse(why, problem);
    return Is(flag, "-d") ? ProgramMode::kDaemon : ProgramMode::kConsole;
  }
  return Refuse(flag[0] == '-' ? std::string("unknown flag ") + flag
                               : std::string("unexpected argument '") + flag + "'",
                problem);
}

std::string UsageText(const std::string& program) {
  return "usage: " + program + " [-c [DIR] | -d [DIR] | -w | -p DIR | -h]\n"
         "  (no flag)   the launcher: starts the agent (-d) and its watcher (-w), then ends\n"
         "  -p DIR      the launcher, with DIR as the agent's work folder\n"
         "  -c [DIR]    the agent in this console until Ctrl-C; DIR is its work folder\n"
         "              (databases, indexes, log/), by default the program's folder\n"
         "  -d [DIR]    the agent detached, without output (see DIR/log)\n"
         "  -w          the watcher: restarts the agent when it stops answering; it runs\n"
         "              only when conf/config.server holds CHECK_SINGLE_INSTANCE\n"
         "  -h, --help  this text\n"
         "conf/config.server (settings) and conf/config.check (the agent's address)\n"
         "lie beside the program.\n";
}

int RunProgram(int argc, char** argv) {
  std::string problem;
  switch (SelectMode(argc, argv, &problem)) {
    // kLauncher comes only from a bare command line (argc 1) or from "-p DIR" (argc 3), so the
    // count alone tells whether there is a folder.
    case ProgramMode::kLauncher: return RunLauncher(argc == 3 ? argv[2] : nullptr);
    case ProgramMode::kDaemon:
      // Kept open on /dev/null: a closed descriptor 1 or 2 would be handed to
      // the next file opened (a database), and stray writes would land in it.
      ts_platform::RedirectStdoutStderrToNull();
      // The arguments go on whole, because ServerMain takes the folder from argv[2] itself.
      return ServerMain(argc, argv);
    case ProgramMode::kConsole: return ServerMain(argc, argv);
    case ProgramMode::kWatcher: return RunWatcher(argc, argv);
    case ProgramMode::kHelp:
      std::fputs(UsageText(FileNameOf(argv[0])).c_str(), stdout);
      return 0;
    // The one case that does not return: it falls out to the message below, where "-x" gives
    // "unknown flag -x" and then the usage text.
    case ProgramMode::kUsage: break;
  }
  std::fprintf(stderr, "%s: %s\n%s", FileNameOf(argv[0]).c_str(), problem.c_str(),
               UsageText(FileNameOf(argv[0])).c_str());
  return kExitUsage;
}

}  // namespace tessarin
