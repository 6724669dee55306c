// Wyvrel.cfg, beside the client: where the agent's address file lies and
// the lowest match rate of the builds' corpus hits.
//
//   [Agent]
//   ConfigCheck=conf/config.check   ; relative to the client's folder
//   MinRate=50                      ; 0 to 100
//
// A missing file, key or unusable value takes the default.
#pragma once

#include <cstdint>
#include <string>

namespace wyvrel {

struct AgentSettings {
  std::string config_check;  // full path of the agent's config.check
  int32_t min_rate = 50;
};

inline constexpr int32_t kDefaultMinRate = 50;

AgentSettings LoadAgentSettings(const std::string& client_dir);

}  // namespace wyvrel
