// What the log front is told to do: its output mode and level, from the
// settings file (section "Log", keys "LogToMode" and "LogOutLevel") and the
// command-line switches of the same names, which override the file.
//
// A switch starts with '-' or '/' and matches its name without regard to
// case; its value is the next argument (unless that starts with '-' or '/')
// or follows the name, with or without a ':' ("-LogToMode:Null",
// "/logtomode Null", "-LogOutLevelInfo"). Texts match without regard to
// case; a text that names nothing leaves the value as it was.
#pragma once

#include <string>
#include <vector>

// The levels, most severe first ("Worn" is spelled so, also in settings).
enum TLogOutLevel { lolError = 0, lolWorn = 1, lolInfo = 2, lolDebug = 3 };

// Where a program's log front reads its settings and how it names modes.
struct TLogOptions {
  // The settings file; empty for none.
  std::string settings_file;
  // The updater's older front: "File" 1, "FileAndView" 2 (the file and the
  // viewer), "Null" or "" 0, and no viewer-only mode. Else "File" 1,
  // "View" 2, "FileAndView" 3, "Null" or "" 0.
  bool older_modes = false;
  TLogOutLevel initial_level = lolDebug;

  // "cfg.dat" in the program's folder, level Debug until configured.
  static TLogOptions Client();
  // The program's own path with the extension ".cfg", the older modes,
  // level Worn until configured.
  static TLogOptions Updater();
};

namespace ts_client {

struct LogSetup {
  int mode = 0;  // as the options' modes number it
  TLogOutLevel level = lolDebug;
  bool file = false;  // the mode writes the log file
  bool view = false;  // the mode sends to the live viewer
};

// The setup that `options` and `args` (the program's arguments, without
// its name) give; mode 0 and the initial level when neither says more.
LogSetup ReadLogSetup(const TLogOptions& options, const std::vector<std::string>& args);

// The value of the switch `name` in `args`; false when it is not given.
bool FindSwitch(const std::vector<std::string>& args, const std::string& name, std::string* value);

}  // namespace ts_client
