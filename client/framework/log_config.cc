/*
 * Turns a program's settings file and arguments into one LogSetup. The two TLogOptions factories
 * choose the file, the mode table and the first level; ReadLogSetup starts from that level,
 * applies the file and then the switches that FindSwitch finds. Both sources go through ApplyMode
 * and ApplyLevel, which change the setup only for a text they know.
 */
#include "client/framework/log_config.h"

#include <strings.h>

#include <span>
#include <utility>

#include "client/framework/ini_file.h"
#include "platform/paths.h"

TLogOptions TLogOptions::Client() {
  TLogOptions options;
  options.settings_file = ts_platform::ExecutableDir() + "/cfg.dat";
  return options;
}

TLogOptions TLogOptions::Updater() {
  TLogOptions options;
  std::string path = ts_platform::ExecutablePath();
  const size_t dot = path.rfind('.');
  // Only a dot after the last slash starts an extension: "/opt/app/up.bin" gives
  // "/opt/app/up.cfg", while "/opt/app.d/up" is not cut and gives "/opt/app.d/up.cfg".
  if (dot != std::string::npos && dot > path.rfind('/')) path.erase(dot);
  options.settings_file = path + ".cfg";
  options.older_modes = true;
  options.initial_level = lolWorn;
  return options;
}

namespace ts_client {

namespace {

bool Is(const std::string& text, const char* word) { return ::strcasecmp(text.c_str(), word) == 0; }

bool IsSwitch(const std::string& arg) { return !arg.empty() && (arg[0] == '-' || arg[0] == '/'); }

void ApplyMode(const std::string& text, bool older, LogSetup* setup) {
  struct Mode {
    const char* text;
    int mode;
    bool file, view;
  };
  static const Mode kModes[] = {{"Null", 0, false, false},
                                {"", 0, false, false},
                                {"File", 1, true, false},
                                {"View", 2, false, true},
                                {"FileAndView", 3, true, true}};
  // Mode 2 is the viewer alone in the table above but file and viewer here, so the flags, not the
  // number, tell where lines go.
  static const Mode kOlderModes[] = {{"Null", 0, false, false},
                                     {"", 0, false, false},
                                     {"File", 1, true, false},
                                     {"FileAndView", 2, true, true}};
  const std::span<const Mode> modes =
      older ? std::span<const Mode>(kOlderModes) : std::span<const Mode>(kModes);
  for (const Mode& m : modes) {
    if (!Is(text, m.text)) continue;
    setup->mode = m.mode;
    setup->file = m.file;
    setup->view = m.view;
    return;
  }
}

void ApplyLevel(const std::string& text, LogSetup* setup) {
  // An empty text counts as Worn, so a key written with no value sets the level, while a missing
  // key does not.
  static const std::pair<const char*, TLogOutLevel> kLevels[] = {{"Error", lolError},
                                                                 {"Worn", lolWorn},
                                                                 {"Info", lolInfo},
                                                                 {"Debug", lolDebug},
                                                                 {"", lolWorn}};
  for (const auto& [word, level] : kLevels)
    if (Is(text, word)) setup->level = level;
}

}  // namespace

bool FindSwitch(const std::vector<std::string>& args, const std::string& name, std::string* value) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!IsSwitch(arg) || arg.size() < name.size() + 1 ||
        ::strncasecmp(arg.c_str() + 1, name.c_str(), name.size()) != 0)
      continue;
    // "-LogToMode:Null" leaves ":Null" and gives "Null"; "-LogToMode:" gives an empty value, which
    // ApplyMode takes as mode 0.
    std::string rest = arg.substr(name.size() + 1);
    if (!rest.empty()) {
      *value = rest[0] == ':' ? rest.substr(1) : rest;
      return true;
    }
    // A switch without a value is passed over and the search goes on, so a later one of the same
    // name can still count.
    if (i + 1 < args.size() && !IsSwitch(args[i + 1])) {
      *value = args[i + 1];
      return true;
    }
  }
  return false;
}

LogSetup ReadLogSetup(const TLogOptions& options, const std::vector<std::string>& args) {
  LogSetup setup;
  setup.level = options.initial_level;
  ts_ini::IniFile ini;
  if (!options.settings_file.empty() && ini.Load(options.settings_file, nullptr)) {
    // "-" stands in for a missing key: it is in neither table, so the setup keeps what it had.
    ApplyMode(ini.Get("Log", "LogToMode", "-"), options.older_modes, &setup);
    ApplyLevel(ini.Get("Log", "LogOutLevel", "-"), &setup);
  }
  std::string value;
  if (FindSwitch(args, "LogToMode", &value)) ApplyMode(value, options.older_modes, &setup);
  if (FindSwitch(args, "LogOutLevel", &value)) ApplyLevel(value, &setup);
  return setup;
}

}  // namespace ts_client
