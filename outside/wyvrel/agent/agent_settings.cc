/*
 * Reads the client's Wyvrel.cfg into settings in which each value has a fallback, so loading
 * reports no failure: a relative check path is joined to the client's folder, and a rate that
 * cannot be used becomes the default.
 */
#include "outside/wyvrel/agent/agent_settings.h"

#include <cerrno>
#include <cstdlib>

#include "client/framework/ini_file.h"

namespace wyvrel {

namespace {

constexpr char kSection[] = "Agent";

std::string Join(const std::string& dir, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return dir.empty() ? path : dir + "/" + path;
}

int32_t MinRateOf(const std::string& text) {
  if (text.empty()) return kDefaultMinRate;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number in range: "50%" or "101" gives the default, not 50 or 100.
  if (*end != '\0' || errno == ERANGE || value < 0 || value > 100) return kDefaultMinRate;
  return static_cast<int32_t>(value);
}

}  // namespace

AgentSettings LoadAgentSettings(const std::string& client_dir) {
  ts_ini::IniFile ini;
  ini.Load(Join(client_dir, "Wyvrel.cfg"), nullptr);
  AgentSettings settings;
  std::string check = ini.Get(kSection, "ConfigCheck");
  if (check.empty()) check = "conf/config.check";
  settings.config_check = Join(client_dir, check);
  settings.min_rate = MinRateOf(ini.Get(kSection, "MinRate"));
  return settings;
}

}  // namespace wyvrel
