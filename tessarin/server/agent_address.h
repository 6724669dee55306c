// The agent's address as the watcher reads it from "conf/config.check" in
// the program folder: lines "ip=<address>", "port=<number>" and
// "finish=true", written by the agent once it serves.
#pragma once

#include <string>

// kAddressRead with `ip` and `port` set, or kAddressMissing when the file
// is missing, has no ip, or has no port from 1 to 65535. A port line whose
// number cannot be read stops the reading there. The ip must be a plain
// host name or IPv4 address (letters, digits, '.', '-'), since it becomes
// part of a proxy text.
int GetIpPortFromConf(std::string& ip, int& port);

namespace tessarin {
// The same for the file at `path`.
int ReadIpPort(const std::string& path, std::string& ip, int& port);
}  // namespace tessarin
